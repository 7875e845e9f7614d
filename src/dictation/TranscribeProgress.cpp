/*
 * Smooths jumps in reported progress: report only sets a target, and a timer walks the shown value
 * up to it, then stops itself.
 */
#include "dictation/TranscribeProgress.h"

#include "core/Logging.h"

#include <QVariant>
#include <algorithm>

TranscribeProgress::TranscribeProgress(QObject* parent)
    : QObject(parent)
{
    timer_.setInterval(100);
    connect(&timer_, &QTimer::timeout, this, &TranscribeProgress::tick);
}

int TranscribeProgress::step(int shown, int target)
{
    // A gap of 100 gives 5, 60 gives 3 and 30 gives 1; with no gap the result is 0.
    int s = (target - shown) / 20;
    if (s < 2)
        s = 1;
    if (s > 5)
        s = 5;
    return std::min(s, target - shown);
}

void TranscribeProgress::report(const QVariant& value)
{
    bool ok = false;
    const int v = value.toInt(&ok);
    // Text that is not a number also counts as 0.
    target_ = ok ? std::min(v, 100) : 0;
    qCDebug(lcDictation).noquote() << (QStringLiteral("Progress value updated: ")
                                       + (value.isValid() ? value.toString() : QStringLiteral("nil")));
    if (!timer_.isActive())
        timer_.start(); // one timer serves every report
}

void TranscribeProgress::reset()
{
    timer_.stop();
    target_ = 0;
    if (shown_ != 0) {
        shown_ = 0;
        emit shownChanged(shown_);
    }
}

void TranscribeProgress::tick()
{
    // A target below the shown value stops the timer; only reset() moves the display back.
    if (shown_ >= target_) {
        timer_.stop();
        return;
    }
    shown_ += step(shown_, target_);
    emit shownChanged(shown_);
}
