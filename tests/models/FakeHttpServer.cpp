/*
 * Accepts local connections, collects bytes until a request is complete, records it and answers
 * from the route table. The request handler passes each parsed request to serve(), which looks up
 * method and path and sends the answer at once, after a delay or in timed pieces. Everything runs
 * on signals and timers of the owning thread, so that thread's event loop must run for an answer
 * to go out.
 */
#include "FakeHttpServer.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <memory>

namespace {
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
    }
}
} // namespace

FakeHttpServer::FakeHttpServer()
{
    // Port 0 lets the system choose a free port, so several servers can run side by side.
    // baseURL() reads the chosen one.
    server_.listen(QHostAddress::LocalHost, 0);
    connect(&server_, &QTcpServer::newConnection, this, [this] {
        // One newConnection signal can stand for several waiting sockets.
        while (QTcpSocket* socket = server_.nextPendingConnection()) {
            // Each connection has its own buffer, shared with its slot, because a request may
            // arrive in several reads.
            auto buffer = std::make_shared<QByteArray>();
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
                *buffer += socket->readAll();
                const qsizetype end = buffer->indexOf("\r\n\r\n");
                if (end < 0)
                    return;
                Request request;
                const QList<QByteArray> lines = buffer->left(end).split('\n');
                // value() gives an empty array for a missing part, so a malformed request line
                // matches no ordinary route and gets a 404.
                const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
                request.method = first.value(0);
                request.path = first.value(1);
                for (qsizetype i = 1; i < lines.size(); ++i) {
                    const qsizetype colon = lines[i].indexOf(':');
                    if (colon > 0)
                        request.headers.insert(lines[i].left(colon).trimmed().toLower(),
                                               lines[i].mid(colon + 1).trimmed());
                }
                const qsizetype length = request.headers.value("content-length", "0").toLongLong();
                // The 4 is the length of the blank line's "\r\n\r\n". With end = 100 and a length
                // of 5, the request is complete at 109 bytes.
                if (buffer->size() < end + 4 + length)
                    return;
                request.body = buffer->mid(end + 4, length);
                buffer->remove(0, end + 4 + length);
                // Recorded before the lookup, so requests without a route are counted too.
                requests_.append(request);
                serve(socket, request);
            });
        }
    });
}

void FakeHttpServer::route(const QByteArray& method, const QByteArray& path, const Response& response)
{
    // A second call with the same method and path replaces the answer.
    routes_.insert(method + ' ' + path, response);
}

QString FakeHttpServer::baseURL() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort());
}

int FakeHttpServer::count(const QByteArray& method, const QByteArray& path) const
{
    int n = 0;
    for (const Request& r : requests_)
        n += (r.method == method && r.path == path) ? 1 : 0;
    return n;
}

void FakeHttpServer::serve(QTcpSocket* socket, const Request& request)
{
    Response response;
    const auto it = routes_.constFind(request.method + ' ' + request.path);
    if (it != routes_.cend()) {
        response = *it;
    } else {
        response.status = 404;
        response.body = "no such file";
    }
    // Becomes null when the socket is deleted, which can happen if the client leaves during the
    // delay.
    QPointer<QTcpSocket> guard(socket);
    auto send = [guard, response, head = request.method == "HEAD"] {
        if (!guard)
            return;
        QByteArray header
            = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status) + "\r\n";
        for (const auto& [name, value] : response.headers)
            header += name + ": " + value + "\r\n";
        // A body of 500 with 1000 announced is sent as it is, under "Content-Length: 1000".
        const qint64 length = response.announcedLength >= 0 ? response.announcedLength : response.body.size();
        if (response.sendLength)
            header += "Content-Length: " + QByteArray::number(length) + "\r\n";
        header += "Connection: close\r\n\r\n";
        guard->write(header);
        // HEAD gets the headers, with the length the body would have, but no body.
        const QByteArray body = head ? QByteArray() : response.body;
        if (response.chunkSize <= 0 || body.isEmpty()) {
            guard->write(body);
            if (!response.holdOpen)
                guard->disconnectFromHost();
            return;
        }
        auto offset = std::make_shared<qsizetype>(0);
        // A child of the socket, so it is deleted together with it.
        auto timer = new QTimer(guard);
        timer->setInterval(response.chunkDelayMs);
        // A body of 2500 in pieces of 1000 goes out as 1000, 1000 and 500; then the offset of 3000
        // stops the timer. The first piece waits one interval as well.
        QObject::connect(timer, &QTimer::timeout, guard,
                         [guard, timer, offset, body, size = response.chunkSize, hold = response.holdOpen] {
                             guard->write(body.mid(*offset, size));
                             *offset += size;
                             if (*offset >= body.size()) {
                                 timer->stop();
                                 if (!hold)
                                     guard->disconnectFromHost();
                             }
                         });
        timer->start();
    };
    if (response.delayMs > 0)
        QTimer::singleShot(response.delayMs, socket, send);
    else
        send();
}
