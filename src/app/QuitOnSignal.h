#pragma once

#include <QObject>

class QSocketNotifier;

namespace sayloft::app {

// SIGTERM (the session ending, a plain kill) and SIGINT (Ctrl+C in a terminal) ask the
// program to quit as the tray's Quit does, from the event loop, so that every owner is
// destroyed in order. A second signal of the same kind ends the process at once, as
// without a handler. One per process.
class QuitOnSignal final : public QObject {
    Q_OBJECT
public:
    explicit QuitOnSignal(QObject* parent = nullptr);
    ~QuitOnSignal() override;

signals:
    // Delivered on the thread of the event loop; the first time only.
    void quitRequested();

private:
    QSocketNotifier* notifier_ = nullptr;
};

} // namespace sayloft::app
