#pragma once

#include <QObject>
#include <QStringList>
#include <chrono>

class QLocalServer;

namespace sayloft::app {

// One running instance per user. The first start takes an exclusive lock on a file and
// only then listens on a socket beside it, both in $XDG_RUNTIME_DIR (the temp folder when
// it is not set); the lock goes with the process, however it ends. A later start finds
// the lock taken and hands its arguments to the owner over the socket; it never becomes a
// second instance, and it never removes the socket of a living owner.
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

    QString lockPath() const;
    QString socketPath() const;
    // $XDG_RUNTIME_DIR when it names a folder, else the temp folder.
    static QString defaultFolder();

signals:
    void argumentsReceived(const QStringList& arguments);

private:
    bool tryLock();
    // Connects, sends and waits for the acknowledgement until the deadline.
    enum class Forward { sent, noConnection, noAnswer };
    Forward forward(const QStringList& arguments, int timeoutMs);
    bool listen();

    QString name_;
    QString folder_;
    int lockFd_ = -1;
    QLocalServer* server_ = nullptr;
    QString error_;
};

} // namespace sayloft::app
