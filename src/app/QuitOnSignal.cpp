/*
 * Turns SIGTERM and SIGINT into a Qt signal by way of a pipe. The handler writes one byte, a
 * socket notifier on the reading end wakes the event loop, and there the pipe is emptied and
 * quitRequested() emitted.
 */
#include "app/QuitOnSignal.h"

#include "core/Logging.h"

#include <QSocketNotifier>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace sayloft::app {

namespace {

// Global, because a signal handler is given no object to work on. The first end is read, the
// second written; -1 means no pipe yet.
int wakeUp[2] = {-1, -1};

void signalled(int)
{
    // write() may change errno, and the interrupted code may be about to read it.
    const int saved = errno;
    const char byte = 1;
    (void)::write(wakeUp[1], &byte, 1);
    errno = saved;
}

} // namespace

QuitOnSignal::QuitOnSignal(QObject* parent)
    : QObject(parent)
{
    // When a pipe exists already or cannot be made, notifier_ stays null and the signals keep
    // their actions; the destructor goes by that.
    if (wakeUp[0] >= 0 || ::pipe2(wakeUp, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    notifier_ = new QSocketNotifier(wakeUp[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] {
        char bytes[16];
        // The pipe is non-blocking, so reading it empty ends the loop instead of hanging.
        while (::read(wakeUp[0], bytes, sizeof bytes) > 0) { }
        notifier_->setEnabled(false);
        qCInfo(lcApp).noquote() << "Quitting on a signal";
        emit quitRequested();
    });
    struct sigaction action { };
    action.sa_handler = signalled;
    sigemptyset(&action.sa_mask);
    // The handler runs once: a second signal finds the default action and ends the process.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    // Installed last, when the pipe is there for the handler to write to.
    for (const int signal : {SIGTERM, SIGINT})
        ::sigaction(signal, &action, nullptr);
}

QuitOnSignal::~QuitOnSignal()
{
    if (!notifier_)
        return;
    for (const int signal : {SIGTERM, SIGINT})
        ::signal(signal, SIG_DFL);
}

} // namespace sayloft::app
