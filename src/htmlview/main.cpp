// sayloft-html-view: the HTML result view of the program in a process of its own (see
// HTMLViewPeer). Started and ended by the program; standard output is the answer channel,
// so every log line goes to standard error.
#include "htmlview/HTMLViewPeer.h"

#include <QGuiApplication>
#include <QQuickWindow>
#include <QSocketNotifier>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    QCoreApplication::setOrganizationName(QStringLiteral("sayloft"));
    QCoreApplication::setApplicationName(QStringLiteral("sayloft-html-view"));
    QtWebEngineQuick::initialize();
    QGuiApplication app(argc, argv);

    HTMLViewPeer peer([](const QByteArray& line) {
        for (qsizetype done = 0; done < line.size();) {
            const ssize_t n = ::write(STDOUT_FILENO, line.constData() + done, size_t(line.size() - done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return; // the program is gone; the end of input follows
            done += n;
        }
    });

    QObject::connect(&peer, &HTMLViewPeer::windowLost, &app, &QCoreApplication::quit, Qt::QueuedConnection);

    ::fcntl(STDIN_FILENO, F_SETFL, ::fcntl(STDIN_FILENO, F_GETFL) | O_NONBLOCK);
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
            if (n > 0) {
                peer.feed(QByteArray(buffer, n));
                continue;
            }
            if (n < 0 && (errno == EINTR))
                continue;
            if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
                input.setEnabled(false);
                QCoreApplication::quit();
            }
            return;
        }
    });
    return app.exec();
}
