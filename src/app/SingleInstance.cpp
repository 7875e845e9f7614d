#include "app/SingleInstance.h"

#include "core/Logging.h"

#include <QDataStream>
#include <QLocalServer>
#include <QLocalSocket>

namespace sayloft::app {

SingleInstance::SingleInstance(const QString& name, QObject* parent)
    : QObject(parent)
    , name_(name)
{
}

bool SingleInstance::forwardToRunningInstance(const QStringList& arguments, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(name_);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    QByteArray payload;
    QDataStream out(&payload, QIODevice::WriteOnly);
    out << arguments;
    socket.write(payload);
    socket.flush();
    socket.waitForBytesWritten(timeoutMs);
    socket.waitForReadyRead(timeoutMs); // the first instance acknowledges
    socket.disconnectFromServer();
    return true;
}

bool SingleInstance::listen()
{
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption); // only this user may connect
    if (!server_->listen(name_)) {
        QLocalServer::removeServer(name_); // a stale socket of a crashed instance
        if (!server_->listen(name_)) {
            qCCritical(lcApp).noquote() << QStringLiteral("Could not listen for other instances: ")
                    + server_->errorString();
            return false;
        }
    }
    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                QDataStream in(socket->readAll());
                QStringList arguments;
                in >> arguments;
                if (in.status() != QDataStream::Ok)
                    return;
                socket->write("ok");
                emit argumentsReceived(arguments);
            });
        }
    });
    return true;
}

} // namespace sayloft::app
