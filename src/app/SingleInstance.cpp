#include "app/SingleInstance.h"

#include "core/Logging.h"

#include <QDataStream>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <QTimer>
#include <utility>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sayloft::app {

namespace {

constexpr int kRetryMs = 1000;
// The owner says it when it takes a connection (so a start that sent at once, as earlier
// versions do, reads it as taken) and again when it took the arguments.
const QByteArray kAnswer = QByteArrayLiteral("ok");

// The user of the process at the other end of a connected local socket.
bool peerIsThisUser(qintptr descriptor)
{
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
        return false;
    return credentials.uid == ::geteuid();
}

quint64 inodeOf(const QString& path, bool socket)
{
    struct stat info { };
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    if (socket != S_ISSOCK(info.st_mode))
        return 0;
    return quint64(info.st_ino);
}

// The sticky bit exempts a file from the periodic clean-up of the runtime and temp folders.
void setSticky(const QString& path)
{
    struct stat info { };
    const QByteArray name = QFile::encodeName(path);
    if (::stat(name.constData(), &info) == 0)
        ::chmod(name.constData(), (info.st_mode & 07777) | S_ISVTX);
}

QByteArray encode(const QStringList& arguments)
{
    QByteArray payload;
    QDataStream out(&payload, QIODevice::WriteOnly);
    out << arguments;
    return payload;
}

} // namespace

SingleInstance::SingleInstance(const QString& name, QString folder, QObject* parent)
    : QObject(parent)
    , name_(name)
    , folder_(folder.isEmpty() ? defaultFolder() : std::move(folder))
{
}

SingleInstance::~SingleInstance()
{
    stopHandingOver();
    // The sockets go before the lock.
    if (fileServer_)
        fileServer_->close();
    if (abstractServer_)
        abstractServer_->close();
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
    // A lock file that was removed or replaced locks nothing any more: open the one there now.
    if (lockFd_ >= 0 && inodeOf(lockPath(), false) != lockInode_) {
        ::close(lockFd_);
        lockFd_ = -1;
    }
    if (lockFd_ < 0) {
        // The file stays: removing it could let two starts lock two different files.
        lockFd_ = ::open(QFile::encodeName(lockPath()).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (lockFd_ < 0) {
            error_ = QStringLiteral("Could not open the instance lock %1: %2")
                         .arg(lockPath(), QString::fromLocal8Bit(strerror(errno)));
            return false;
        }
        struct stat info { };
        lockInode_ = ::fstat(lockFd_, &info) == 0 ? quint64(info.st_ino) : 0;
    }
    return ::flock(lockFd_, LOCK_EX | LOCK_NB) == 0;
}

SingleInstance::Bind SingleInstance::bindAbstract()
{
    auto* server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::AbstractNamespaceOption);
    if (server->listen(abstractName())) {
        abstractServer_ = server;
        serve(server);
        return Bind::bound;
    }
    const bool taken = server->serverError() == QAbstractSocket::AddressInUseError;
    if (!taken)
        error_ = QStringLiteral("Could not listen for other instances: %1").arg(server->errorString());
    delete server;
    return taken ? Bind::taken : Bind::failed;
}

SingleInstance::Claim SingleInstance::claim(const QStringList& arguments, std::chrono::milliseconds timeout)
{
    const QDeadlineTimer deadline(timeout);
    bool connected = false;
    pending_.reset();
    pendingAnswer_.clear();
    pendingSent_ = false;
    handOverArguments_ = arguments;
    for (;;) {
        // A lock once taken is kept: a later start that finds it free would become a
        // second instance. It goes with this process.
        const bool locked = tryLock();
        // The abstract socket decides as well: it is bound only while its owner lives,
        // whatever happened to the files. Without a lock file it is the only guard.
        if (locked || lockFd_ < 0) {
            const Bind bind = bindAbstract();
            if (bind == Bind::bound || (bind == Bind::failed && locked))
                break;
        }
        const int left = int(std::max<qint64>(1, deadline.remainingTime()));
        Forward sent = forward(true, arguments, left);
        if (sent == Forward::noConnection || sent == Forward::otherUser)
            sent = forward(false, arguments, left);
        if (sent == Forward::sent)
            return Claim::forwarded;
        if (sent == Forward::noAnswer) {
            connected = true;
        } else if (locked) {
            // The lock is this process's and no instance of this user is on either socket:
            // what holds the abstract name is no instance (another user's process).
            qCWarning(lcApp) << "Another process holds the instance's abstract socket; the lock and the socket file "
                                "guard the instance";
            break;
        }
        if (connected || deadline.hasExpired()) {
            error_ = connected
                ? QStringLiteral("sayloft is already running but did not take the arguments within %1 seconds.")
                      .arg(timeout.count() / 1000.0)
                : QStringLiteral("sayloft is already running but cannot be reached at %1 (waited %2 seconds).")
                      .arg(socketPath())
                      .arg(timeout.count() / 1000.0);
            return Claim::unreachable;
        }
        QThread::msleep(50);
    }
    // This process is the owner.
    if (lockFd_ >= 0)
        ::fchmod(lockFd_, 0600 | S_ISVTX);
    // The folder is watched before the socket file is made: a clean-up that removes it at
    // once is seen too.
    watcher_ = new QFileSystemWatcher({folder_}, this);
    connect(watcher_, &QFileSystemWatcher::directoryChanged, this, &SingleInstance::restoreFiles);
    restoreTimer_ = new QTimer(this);
    restoreTimer_->setSingleShot(true);
    restoreTimer_->setInterval(kRetryMs);
    connect(restoreTimer_, &QTimer::timeout, this, &SingleInstance::restoreFiles);
    if (!listenOnFile())
        qCCritical(lcApp).noquote() << error_;
    return Claim::owner;
}

SingleInstance::Forward SingleInstance::forward(bool abstract, const QStringList& arguments, int timeoutMs)
{
    auto socket = std::make_unique<QLocalSocket>();
    if (abstract)
        socket->setSocketOptions(QLocalSocket::AbstractNamespaceOption);
    socket->connectToServer(abstract ? abstractName() : socketPath());
    if (!socket->waitForConnected(std::min(timeoutMs, 500)))
        return Forward::noConnection;
    // The arguments name the user's files: they go to no other user's process.
    if (!peerIsThisUser(socket->socketDescriptor())) {
        socket->abort();
        return Forward::otherUser;
    }
    pending_ = std::move(socket);
    pendingAnswer_.clear();
    pendingSent_ = false;
    handOverArguments_ = arguments;
    const QDeadlineTimer deadline(timeoutMs);
    bool acknowledged = false;
    while (!(acknowledged = advanceHandOver()) && !deadline.hasExpired()) {
        if (pending_->bytesAvailable() == 0
            && !pending_->waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime()))))
            break;
    }
    if (acknowledged) {
        pending_->disconnectFromServer();
        pending_.reset();
        return Forward::sent;
    }
    // The owner may answer later: the connection stays, so that nothing is sent twice.
    if (pending_->state() != QLocalSocket::ConnectedState)
        pending_.reset();
    return Forward::noAnswer;
}

bool SingleInstance::advanceHandOver()
{
    pendingAnswer_ += pending_->readAll();
    if (!pendingSent_) {
        // The owner greets a connection from its event loop: until then it may be stopped,
        // and what was sent would reach it even after this start gave up.
        if (!pendingAnswer_.startsWith(kAnswer))
            return false;
        pendingAnswer_.remove(0, kAnswer.size());
        pending_->write(encode(handOverArguments_));
        pending_->flush();
        pendingSent_ = true;
    }
    return pendingAnswer_.startsWith(kAnswer);
}

bool SingleInstance::listenOnFile()
{
    if (fileServer_) {
        // Closing removes the file at the path, so the old server goes before the new listens.
        fileServer_->close();
        fileServer_->deleteLater();
        fileServer_ = nullptr;
    }
    auto* server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption); // only this user may connect
    // The owner alone listens here: any socket left there is a dead owner's.
    QLocalServer::removeServer(socketPath());
    if (!server->listen(socketPath())) {
        error_
            = QStringLiteral("Could not listen for other instances at %1: %2").arg(socketPath(), server->errorString());
        delete server;
        return false;
    }
    setSticky(socketPath());
    socketInode_ = inodeOf(socketPath(), true);
    fileServer_ = server;
    serve(server);
    return true;
}

void SingleInstance::serve(QLocalServer* server)
{
    connect(server, &QLocalServer::newConnection, this, [this, server] {
        while (QLocalSocket* socket = server->nextPendingConnection()) {
            // A socket outside the file system, or one whose folder no longer guards it, is
            // open to every user: only this user's processes may hand work over.
            if (!peerIsThisUser(socket->socketDescriptor())) {
                // Another user may connect as often as it likes: the log hears of it once.
                if (!std::exchange(refusalLogged_, true))
                    qCWarning(lcApp) << "Refused a connection from another user's process; later ones are refused "
                                        "without a word";
                socket->abort();
                socket->deleteLater();
                continue;
            }
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            // The greeting: this instance runs and takes arguments now.
            socket->write(kAnswer);
            socket->flush();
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
                socket->write(kAnswer);
                socket->flush();
                emit argumentsReceived(arguments);
            });
        }
    });
}

void SingleInstance::restoreFiles()
{
    bool retry = false;
    if (inodeOf(lockPath(), false) != lockInode_ || lockFd_ < 0) {
        const int fd = ::open(QFile::encodeName(lockPath()).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            ::fchmod(fd, 0600 | S_ISVTX);
            struct stat info { };
            if (lockFd_ >= 0)
                ::close(lockFd_);
            lockFd_ = fd;
            lockInode_ = ::fstat(fd, &info) == 0 ? quint64(info.st_ino) : 0;
            qCInfo(lcApp) << "Made the instance lock file again";
        } else {
            // A later start holds the new file for a moment before it hands over.
            retry = fd >= 0 && errno == EWOULDBLOCK;
            if (fd >= 0)
                ::close(fd);
        }
    }
    // No file (0) is a removal too, one that came before its inode was read as well.
    const quint64 socketInode = inodeOf(socketPath(), true);
    if (socketInode == 0 || socketInode != socketInode_ || !fileServer_) {
        if (listenOnFile())
            qCInfo(lcApp) << "Listening again for other instances at the socket file";
        else
            retry = true;
    }
    if (retry && restoreTimer_)
        restoreTimer_->start();
}

void SingleInstance::keepHandingOver(const QStringList& arguments)
{
    handOverArguments_ = arguments;
    if (!retryTimer_) {
        retryTimer_ = new QTimer(this);
        retryTimer_->setSingleShot(true);
        retryTimer_->setInterval(kRetryMs);
        connect(retryTimer_, &QTimer::timeout, this, &SingleInstance::retryHandOver);
    }
    if (!pending_) {
        retryTimer_->start();
        return;
    }
    QLocalSocket* socket = pending_.get();
    auto answered = [this, socket] {
        if (pending_.get() != socket || !advanceHandOver())
            return;
        socket->disconnect(this);
        socket->disconnectFromServer();
        pending_.release()->deleteLater();
        emit handedOver();
    };
    connect(socket, &QLocalSocket::readyRead, this, answered);
    connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
        if (pending_.get() != socket)
            return;
        // The owner went away without an answer: nothing was taken; try again.
        socket->disconnect(this);
        pending_.release()->deleteLater();
        pendingSent_ = false;
        retryTimer_->start();
    });
    if (socket->bytesAvailable() > 0)
        QTimer::singleShot(0, socket, answered);
}

bool SingleInstance::stopHandingOver()
{
    if (retryTimer_)
        retryTimer_->stop();
    const bool sent = pending_ && pendingSent_;
    if (pending_) {
        pending_->disconnect(this);
        pending_->abort();
        pending_.reset();
    }
    pendingSent_ = false;
    return !sent;
}

void SingleInstance::retryHandOver()
{
    switch (claim(handOverArguments_, std::chrono::milliseconds(200))) {
    case Claim::owner: emit becameOwner(); break;
    case Claim::forwarded: emit handedOver(); break;
    case Claim::unreachable: keepHandingOver(handOverArguments_); break;
    }
}

} // namespace sayloft::app
