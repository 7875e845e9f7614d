#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QTcpServer>
#include <functional>

// A small HTTP/1.1 server on 127.0.0.1 with scripted answers: status, headers, a body
// sent in timed chunks, an announced length that may differ from what is sent.
class FakeHttpServer : public QObject {
    Q_OBJECT
public:
    struct Response {
        int status = 200;
        QList<std::pair<QByteArray, QByteArray>> headers;
        QByteArray body;
        bool sendLength = true;
        qint64 announcedLength = -1; // -1: the body's size
        int delayMs = 0; // before the status line
        int chunkSize = 0; // 0: the body at once
        int chunkDelayMs = 0;
        bool holdOpen = false; // after the body: the connection stays open, silent
    };
    struct Request {
        QByteArray method;
        QByteArray path;
        QMap<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;
    };

    FakeHttpServer();
    void route(const QByteArray& method, const QByteArray& path, const Response& response);
    QString baseURL() const;
    quint16 port() const { return server_.serverPort(); }
    const QList<Request>& requests() const { return requests_; }
    int count(const QByteArray& method, const QByteArray& path) const;

private:
    void serve(QTcpSocket* socket, const Request& request);

    QTcpServer server_;
    QMap<QByteArray, Response> routes_;
    QList<Request> requests_;
};
