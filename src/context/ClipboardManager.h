#pragma once

#include "platform/clipboard/Clipboard.h"

#include <QObject>
#include <QTimer>
#include <functional>
#include <optional>

// Notices when the user last copied something, so a recording can take the recently
// copied text as context. Copies of other programs count; the program's own writes do
// not. Times are measured on a monotonic clock. Main thread only.
class ClipboardManager : public QObject {
    Q_OBJECT
public:
    explicit ClipboardManager(QObject* parent = nullptr);

    qint64 changeCount() const { return changeCount_; }
    // Monotonic milliseconds of the last noticed change; none before the first.
    std::optional<qint64> changeCountLastUpdate() const { return lastUpdate_; }

    // Polls every second and listens for clipboard changes; callback gets the new text.
    void startObserving(std::function<void(const QString&)> callback);
    void stopObserving();
    // The clipboard's text when it changed less than withinSeconds ago, else empty.
    QString recentText(int withinSeconds);
    void checkClipboard();

    static qint64 monotonicMilliseconds();

private:
    qint64 changeCount_ = 0;
    std::optional<qint64> lastUpdate_;
    QTimer observationTimer_;
    std::function<void(const QString&)> callback_;
};

// The clipboard's plain text. A write the clipboard refused is logged and gives false;
// the clipboard then holds what it held.
bool copyToClipboard(const QString& text);
QString readClipboardText();
// Every format the clipboard holds, to be put back after a paste.
ClipboardSnapshot saveClipboard();
bool restoreClipboard(const ClipboardSnapshot& snapshot);
