/*
 * Tracks clipboard changes by comparing a change count with the last one seen, and wraps plain
 * reads and writes. The timer, the clipboard's signal and recentText all go through
 * checkClipboard, which records the time and runs the callback once for each new count.
 */
#include "context/ClipboardManager.h"

#include "core/Logging.h"

#include <QElapsedTimer>

// The clock starts at the first call, so only differences between two readings mean anything.
qint64 ClipboardManager::monotonicMilliseconds()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.elapsed();
}

ClipboardManager::ClipboardManager(QObject* parent)
    : QObject(parent)
{
    // Whatever is on the clipboard at start-up is no fresh copy.
    changeCount_ = Clipboard::current().changeCount();
    observationTimer_.setInterval(1000);
    connect(&observationTimer_, &QTimer::timeout, this, &ClipboardManager::checkClipboard);
}

void ClipboardManager::startObserving(std::function<void(const QString&)> callback)
{
    // A second start replaces the callback and restarts the interval; the unique connection keeps
    // the signal from being connected twice.
    callback_ = std::move(callback);
    observationTimer_.start();
    // In place of a key monitor: the clipboard tells when another program copies.
    connect(&Clipboard::current(), &Clipboard::changedExternally, this, &ClipboardManager::checkClipboard,
            Qt::UniqueConnection);
}

void ClipboardManager::stopObserving()
{
    observationTimer_.stop();
}

void ClipboardManager::checkClipboard()
{
    const qint64 count = Clipboard::current().changeCount();
    if (count == changeCount_)
        return;
    // Stored before the callback runs, so a callback that calls recentText finds the count
    // unchanged and does not call itself again.
    changeCount_ = count;
    lastUpdate_ = monotonicMilliseconds();
    qCDebug(lcContext).noquote() << "Clipboard changed";
    if (callback_)
        callback_(Clipboard::current().text());
}

QString ClipboardManager::recentText(int withinSeconds)
{
    // Picks up a copy made since the last poll, which then counts as made now; this may run the
    // callback.
    checkClipboard();
    if (!lastUpdate_)
        return QString();
    const qint64 elapsed = monotonicMilliseconds() - *lastUpdate_;
    // The limit is exclusive: for 5 seconds, 4999 ms gives the text and 5000 ms gives none.
    if (elapsed < qint64(withinSeconds) * 1000)
        return Clipboard::current().text();
    return QString();
}

namespace {
bool logRefusal(bool written)
{
    if (!written)
        qCCritical(lcContext).noquote() << "Failed to write objects to the clipboard";
    return written;
}
} // namespace

bool copyToClipboard(const QString& text)
{
    return logRefusal(Clipboard::current().setText(text));
}

QString readClipboardText()
{
    return Clipboard::current().text();
}

ClipboardSnapshot saveClipboard()
{
    return Clipboard::current().save();
}

bool restoreClipboard(const ClipboardSnapshot& snapshot)
{
    return logRefusal(Clipboard::current().restore(snapshot));
}
