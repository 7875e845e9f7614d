/*
 * Gates error reports on a started flag and a living application object, then announces each by
 * signal before passing it to the virtual deliver.
 */
#include "core/CrashReporter.h"

#include <QCoreApplication>

CrashReporter& CrashReporter::standard()
{
    // Never deleted, so errors reported during static destruction still find a live object.
    static CrashReporter* instance = new CrashReporter();
    return *instance;
}

void CrashReporter::start(const QUrl& endpoint)
{
    endpoint_ = endpoint;
    started_.store(true);
}

void CrashReporter::stop()
{
    started_.store(false);
}

QUrl CrashReporter::endpoint() const
{
    return endpoint_;
}

void CrashReporter::captureError(const QString& error)
{
    if (!started_.load() || !QCoreApplication::instance())
        return;
    emit captured(error);
    deliver(error);
}

void CrashReporter::deliver(const QString&)
{
}

void reportError(const QString& error)
{
    CrashReporter::current().captureError(error);
}
