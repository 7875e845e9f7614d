#include "app/SingleInstance.h"

#include "core/Logging.h"

#include <QDataStream>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace sayloft::app {

SingleInstance::SingleInstance(const QString& name, QString folder, QObject* parent)
    : QObject(parent)
    , name_(name)
    , folder_(folder.isEmpty() ? defaultFolder() : std::move(folder))
{
}

SingleInstance::~SingleInstance()
{
    if (server_)
        server_->close(); // the socket goes before the lock
    if (lockFd_ >= 0)
        ::close(lockFd_);
}

QString SingleInstance::defaultFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir())
        return runtime;
    return QDir::tempPath();
}

QString SingleInstance::lockPath() const
{
    return QDir(folder_).filePath(name_ + QStringLiteral(".lock"));
}

QString SingleInstance::socketPath() const
{
    return QDir(folder_).filePath(name_);
}

bool SingleInstance::tryLock()
{
    if (lockFd_ < 0) {
        // The file stays: removing it could let two starts lock two different files.
        lockFd_ = ::open(QFile::encodeName(lockPath()).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (lockFd_ < 0) {
            error_ = QStringLiteral("Could not open the instance lock %1: %2")
                         .arg(lockPath(), QString::fromLocal8Bit(strerror(errno)));
            return false;
        }
    }
    return ::flock(lockFd_, LOCK_EX | LOCK_NB) == 0;
}

SingleInstance::Claim SingleInstance::claim(const QStringList& arguments, std::chrono::milliseconds timeout)
{
    const QDeadlineTimer deadline(timeout);
    bool connected = false;
    for (;;) {
        if (tryLock()) {
            if (!listen())
                qCCritical(lcApp).noquote() << error_;
            return Claim::owner;
        }
        if (lockFd_ < 0)
            break; // no lock file can be made: nothing to wait for
        // The owner listens right after it took the lock; until then there is no socket.
        const int left = int(std::max<qint64>(1, deadline.remainingTime()));
        switch (forward(arguments, left)) {
        case Forward::sent: return Claim::forwarded;
        case Forward::noAnswer: connected = true; break;
        case Forward::noConnection: break;
        }
        if (connected || deadline.hasExpired())
            break;
        QThread::msleep(50);
    }
    if (lockFd_ >= 0) {
        error_ = connected
            ? QStringLiteral("sayloft is already running but did not take the arguments within %1 seconds.")
                  .arg(timeout.count() / 1000.0)
            : QStringLiteral("sayloft is already running but cannot be reached at %1 (waited %2 seconds). Quit "
                             "the running sayloft and start it again.")
                  .arg(socketPath())
                  .arg(timeout.count() / 1000.0);
    }
    return Claim::unreachable;
}

SingleInstance::Forward SingleInstance::forward(const QStringList& arguments, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(socketPath());
    if (!socket.waitForConnected(std::min(timeoutMs, 500)))
        return Forward::noConnection;
    QByteArray payload;
    QDataStream out(&payload, QIODevice::WriteOnly);
    out << arguments;
    socket.write(payload);
    socket.flush();
    const QDeadlineTimer deadline(timeoutMs);
    QByteArray answer;
    while (answer.size() < 2 && !deadline.hasExpired()) {
        if (socket.bytesAvailable() == 0
            && !socket.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime()))))
            break;
        answer += socket.readAll();
    }
    socket.disconnectFromServer();
    return answer.startsWith("ok") ? Forward::sent : Forward::noAnswer;
}

bool SingleInstance::listen()
{
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption); // only this user may connect
    // Holding the lock, any socket left there is a dead owner's.
    QLocalServer::removeServer(socketPath());
    if (!server_->listen(socketPath())) {
        error_ = QStringLiteral("Could not listen for other instances at %1: %2")
                     .arg(socketPath(), server_->errorString());
        return false;
    }
    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            auto buffer = std::make_shared<QByteArray>();
            connect(socket, &QLocalSocket::readyRead, this, [this, socket, buffer] {
                *buffer += socket->readAll();
                QDataStream in(*buffer);
                QStringList arguments;
                in.startTransaction();
                in >> arguments;
                if (!in.commitTransaction())
                    return; // more to come
                buffer->clear();
                socket->write("ok");
                socket->flush();
                emit argumentsReceived(arguments);
            });
        }
    });
    return true;
}

} // namespace sayloft::app
