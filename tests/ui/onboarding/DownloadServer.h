#pragma once

// A loopback download host for the real model manager; alerts are kept off the screen by
// FakeAlertPresenter.
#include "platform/alerts/FakeAlertPresenter.h"
#include "settings/UserDefaults.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

namespace onboardingtest {

// Every GET is answered with a Content-Length of size bytes, of which the first sent
// arrive at once; finish() sends the rest of every open transfer, drop() breaks them.
// HEAD gets the headers alone.
class DownloadServer : public QObject {
public:
    explicit DownloadServer(qint64 size = 1000, qint64 sent = 500)
        : size_(size)
        , sent_(sent)
    {
        server_.listen(QHostAddress::LocalHost, 0);
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { read(socket); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    // The model manager downloads from here.
    void serve() const
    {
        const QString address = QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort());
        UserDefaults::current().setValue(SettingsKey::modelDownloadHost, address);
        UserDefaults::current().setValue(SettingsKey::modelHubHost, address);
    }
    void finish()
    {
        for (const QPointer<QTcpSocket>& socket : std::exchange(open_, {}))
            if (socket) {
                socket->write(QByteArray(size_ - sent_, 'm'));
                socket->disconnectFromHost();
            }
    }
    void drop()
    {
        for (const QPointer<QTcpSocket>& socket : std::exchange(open_, {}))
            if (socket)
                socket->abort();
    }
    int gets = 0;

private:
    void read(QTcpSocket* socket)
    {
        QByteArray& request = requests_[socket];
        request += socket->readAll();
        if (!request.contains("\r\n\r\n"))
            return;
        const bool head = request.startsWith("HEAD");
        requests_.remove(socket);
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: "
                      + QByteArray::number(size_) + "\r\nConnection: close\r\n\r\n");
        if (head) {
            socket->disconnectFromHost();
            return;
        }
        ++gets;
        socket->write(QByteArray(sent_, 'm'));
        open_.append(socket);
    }

    QTcpServer server_;
    qint64 size_;
    qint64 sent_;
    QHash<QTcpSocket*, QByteArray> requests_;
    QList<QPointer<QTcpSocket>> open_;
};

} // namespace onboardingtest
