#pragma once

#include <QObject>
#include <QStringList>
#include <chrono>
#include <memory>

class QFileSystemWatcher;
class QLocalServer;
class QLocalSocket;
class QTimer;

namespace sayloft::app {

// One running instance per user. The first start takes an exclusive lock on a file and
// binds an abstract-namespace socket (which no clean-up of the folder can remove and
// which goes with the process, however it ends), then listens on a socket file beside
// the lock, both in $XDG_RUNTIME_DIR (the temp folder when it is not set) and both with
// the sticky bit, which exempts them from the folder's periodic clean-up. The owner makes
// the lock file and the socket file again when they are removed. A later start hands its
// arguments to the owner over either socket; it never becomes a second instance while
// the lock is held or an instance of its user holds the abstract socket, whatever was
// removed; a start never gives up a lock it holds. A name taken by another user's process
// leaves the lock and the socket file in charge. Both sockets take work only from
// processes of the same user (the peer's credentials), and a start hands its arguments
// only to a process of its own user, and only once that process has answered the
// connection from its event loop: a start that stops waiting has handed nothing over.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Claim {
        owner, // this process is the instance and listens for later starts
        forwarded, // the running instance took the arguments; this process should exit
        unreachable, // an instance runs but did not answer in time (errorString says so)
    };

    // folder: where the lock and the socket live; empty means defaultFolder().
    explicit SingleInstance(const QString& name, QString folder = {}, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Takes the lock, or hands the arguments to its owner, waiting at most timeout for the
    // owner to answer (it may be starting itself).
    Claim claim(const QStringList& arguments, std::chrono::milliseconds timeout = std::chrono::seconds(5));
    QString errorString() const { return error_; }

    // After claim() answered unreachable: goes on handing the arguments over without
    // blocking (a connection the owner has not answered yet stays open, so the arguments
    // are never sent twice) until the owner takes them (handedOver) or no instance runs
    // any more and this process became the owner (becameOwner).
    void keepHandingOver(const QStringList& arguments);
    // Gives the hand-over up; true when nothing was sent (the owner never answered).
    bool stopHandingOver();

    QString lockPath() const;
    QString socketPath() const;
    // The name of the abstract-namespace socket (the socket path, outside the file system).
    QString abstractName() const { return socketPath(); }
    // $XDG_RUNTIME_DIR when it names a folder, else the temp folder.
    static QString defaultFolder();

signals:
    void argumentsReceived(const QStringList& arguments);
    void handedOver();
    void becameOwner();

private:
    bool tryLock();
    enum class Bind { bound, taken, failed };
    Bind bindAbstract();
    // Connects, waits for the owner's greeting, sends and waits for the acknowledgement
    // until the deadline. A connection the owner has not answered yet is kept as pending_.
    enum class Forward { sent, noConnection, noAnswer, otherUser };
    Forward forward(bool abstract, const QStringList& arguments, int timeoutMs);
    // Sends the arguments once the greeting is in, and tells whether the acknowledgement
    // came; reads what the pending connection received.
    bool advanceHandOver();
    bool listenOnFile();
    void serve(QLocalServer* server);
    // Makes the lock file and the socket file again when they were removed or replaced.
    void restoreFiles();
    void retryHandOver();

    QString name_;
    QString folder_;
    int lockFd_ = -1;
    quint64 lockInode_ = 0;
    QLocalServer* abstractServer_ = nullptr;
    QLocalServer* fileServer_ = nullptr;
    quint64 socketInode_ = 0;
    QFileSystemWatcher* watcher_ = nullptr;
    QTimer* restoreTimer_ = nullptr;
    QString error_;

    bool refusalLogged_ = false;

    QStringList handOverArguments_;
    std::unique_ptr<QLocalSocket> pending_;
    QByteArray pendingAnswer_; // what the owner said so far
    bool pendingSent_ = false; // the arguments went out on pending_
    QTimer* retryTimer_ = nullptr;
};

} // namespace sayloft::app
