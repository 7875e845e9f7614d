/*
 * Answers with a copy of the names taken at the call, so later changes to the list do not alter a
 * queued answer.
 */
#include "modes/ModeContextSource.h"

#include <QMetaObject>
#include <QPointer>

void FakeModeContextSource::namesFromFrontWindow(QObject* context, std::function<void(const QStringList&)> done)
{
    ++namesRequests;
    QPointer<QObject> guard(context);
    QMetaObject::invokeMethod(
        context,
        [guard, done = std::move(done), result = names] {
            if (guard && done)
                done(result);
        },
        Qt::QueuedConnection);
}
