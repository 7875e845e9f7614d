/*
 * Both servers run on the Qt event loop of the thread that made them, so a test must let events
 * run before it can see a request or an answer. On the HTTP side, bytes collect per socket until a
 * request is complete; the request is then recorded, handed to the responder, and the returned
 * script is played back on the same socket. On the WebSocket side, each accepted client gets a
 * session record that outlives its connection, and a CloseStream text triggers the prepared final
 * messages.
 */
#include "CloudFakeServer.h"

#include <QNetworkRequest>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <QWebSocket>
#include <memory>

namespace {

const char* reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 404: return "Not Found";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    default: return "Status";
    }
}

} // namespace

QByteArray RecordedRequest::header(const QByteArray& name) const
{
    for (const auto& [key, value] : headers) {
        // The first match wins, whatever its case: "authorization" finds "Authorization". A
        // missing header and one with an empty value both give an empty array.
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

FakeHttpServer::FakeHttpServer()
{
    // Port 0 lets the system pick a free port, so baseAddress() has to ask server_ for the real
    // number.
    server_.listen(QHostAddress::LocalHost, 0);
    connect(&server_, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = server_.nextPendingConnection()) {
            socket->setParent(this);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
            connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                // The hash is keyed by the socket's address, so a leftover entry could pass old
                // bytes to a later socket allocated at the same place.
                buffers_.remove(socket);
                socket->deleteLater();
            });
        }
    });
    // Gives responder_ a target from the start; calling an empty std::function would throw on the
    // first request.
    respondWith(200, "{}");
}

FakeHttpServer::~FakeHttpServer() = default;

void FakeHttpServer::respondWith(int status, const QByteArray& body, const QByteArray& contentType)
{
    // The lambda holds copies, so the caller's arrays may go away. A single piece also makes
    // answer() send a Content-Length.
    responder_ = [status, body, contentType](const RecordedRequest&) {
        ScriptedResponse response;
        response.status = status;
        response.contentType = contentType;
        response.pieces = {body};
        return response;
    };
}

void FakeHttpServer::setResponder(std::function<ScriptedResponse(const RecordedRequest&)> responder)
{
    responder_ = std::move(responder);
}

QString FakeHttpServer::baseAddress() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort());
}

// Runs again for each arrival and parses the whole buffer afresh. Every early return leaves the
// bytes in buffers_, so the next arrival continues from there.
void FakeHttpServer::onReadyRead(QTcpSocket* socket)
{
    QByteArray& buffer = buffers_[socket];
    buffer += socket->readAll();
    const int headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return;
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    RecordedRequest request;
    const QList<QByteArray> requestLine = lines.front().trimmed().split(' ');
    request.method = requestLine.value(0);
    request.target = requestLine.value(1);
    const int question = request.target.indexOf('?');
    // "/v1/x?a=b" gives path "/v1/x" and query a=b, while target keeps the full text.
    request.path = question < 0 ? request.target : request.target.left(question);
    if (question >= 0)
        request.query = QUrlQuery(QString::fromUtf8(request.target.mid(question + 1)));
    qsizetype contentLength = 0;
    bool chunked = false;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const int colon = line.indexOf(':');
        if (colon < 0)
            continue;
        const QByteArray name = line.left(colon).trimmed();
        const QByteArray value = line.mid(colon + 1).trimmed();
        request.headers.append({name, value});
        if (name.compare("Content-Length", Qt::CaseInsensitive) == 0)
            contentLength = value.toLongLong();
        if (name.compare("Transfer-Encoding", Qt::CaseInsensitive) == 0 && value.contains("chunked"))
            chunked = true;
    }
    if (!chunked && buffer.size() - (headerEnd + 4) < contentLength)
        return; // wait for the rest of the body without copying it
    QByteArray rest = buffer.mid(headerEnd + 4);
    if (chunked) {
        QByteArray body;
        qsizetype pos = 0;
        // Example: "5\r\nhello\r\n0\r\n\r\n" has lineEnd 1 and size 5, so 10 bytes must be there;
        // "hello" is taken from offset 3 and pos becomes 10. The next size is 0, and the loop ends
        // once all 15 bytes have arrived.
        for (;;) {
            const qsizetype lineEnd = rest.indexOf("\r\n", pos);
            if (lineEnd < 0)
                return;
            const qsizetype size = rest.mid(pos, lineEnd - pos).toLongLong(nullptr, 16);
            if (rest.size() < lineEnd + 2 + size + 2)
                return;
            if (size == 0)
                break;
            body += rest.mid(lineEnd + 2, size);
            pos = lineEnd + 2 + size + 2;
        }
        request.body = body;
    } else {
        if (rest.size() < contentLength)
            return;
        request.body = rest.left(contentLength);
    }
    // This ends the life of the buffer reference; request owns its data by now. Dropping readyRead
    // as well limits a connection to one request, in line with the "Connection: close" in the
    // answer.
    buffers_.remove(socket);
    disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
    // Recorded before the responder runs, so requests() already includes this request when the
    // responder looks at it.
    requests_.push_back(request);
    answer(socket, responder_(request));
}

void FakeHttpServer::answer(QTcpSocket* socket, const ScriptedResponse& response)
{
    if (response.hang)
        return;
    if (response.dropConnection) {
        // abort() closes at once without an HTTP answer. The disconnected handler deletes the
        // socket through deleteLater(), so the pointer stays valid until this call has returned.
        socket->abort();
        return;
    }
    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status)
        + "\r\nContent-Type: " + response.contentType + "\r\nConnection: close\r\n";
    // An explicit length wins, even when it is wrong on purpose: 4 bytes of pieces with
    // declaredLength 10 leave the client 6 bytes short. With several pieces or none, no length is
    // sent and the closing connection marks the end of the body.
    if (response.declaredLength >= 0)
        head += "Content-Length: " + QByteArray::number(response.declaredLength) + "\r\n";
    else if (response.pieces.size() == 1)
        head += "Content-Length: " + QByteArray::number(response.pieces.front().size()) + "\r\n";
    head += "\r\n";
    socket->write(head);
    socket->flush();
    // Pieces go out one by one, delayMs apart, then the connection closes.
    auto remaining = std::make_shared<QList<QByteArray>>(response.pieces);
    // The client may hang up between two pieces; the guard turns null once the socket is deleted.
    QPointer<QTcpSocket> guard(socket);
    auto step = std::make_shared<std::function<void()>>();
    *step = [guard, remaining, step, delay = response.delayMs] {
        if (!guard)
            return;
        if (remaining->isEmpty()) {
            guard->disconnectFromHost();
            return;
        }
        guard->write(remaining->takeFirst());
        guard->flush();
        // With two pieces and delayMs 50, the first goes out at once, the second after 50 ms, and
        // the close follows in the next event loop turn. Using the socket as context cancels the
        // timer when the socket is destroyed.
        QTimer::singleShot(remaining->isEmpty() ? 0 : delay, guard, [step] { (*step)(); });
    };
    (*step)();
}

quint16 unusedPort()
{
    // The probe lets the system choose a free port, then releases it, so the number is returned
    // with no listener of ours behind it.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

FakeLiveServer::FakeLiveServer()
    : server_(QStringLiteral("fake-live"), QWebSocketServer::NonSecureMode)
{
    server_.listen(QHostAddress::LocalHost, 0);
    connect(&server_, &QWebSocketServer::newConnection, this, [this] {
        while (QWebSocket* client = server_.nextPendingConnection()) {
            client->setParent(this);
            clients_.push_back(client);
            // The handlers capture this index, not a reference, because a later emplace_back() may
            // move the records. Disconnecting removes the client from clients_ but leaves its
            // session in place.
            const std::size_t index = sessions_.size();
            sessions_.emplace_back();
            const QNetworkRequest request = client->request();
            sessions_[index].requestTarget = request.url().toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority);
            sessions_[index].authorization = request.rawHeader("Authorization");
            connect(client, &QWebSocket::binaryMessageReceived, this, [this, index](const QByteArray& data) {
                auto& session = sessions_[index];
                // The size before the push is the index this message is about to get: with 8
                // stored, a late one is noted as 8.
                if (session.closeStreamReceived)
                    session.binaryAfterClose.push_back(int(session.binary.size()));
                session.binary.push_back(data);
            });
            connect(client, &QWebSocket::textMessageReceived, this, [this, index, client](const QString& text) {
                auto& session = sessions_[index];
                session.text.push_back(text);
                if (!text.contains(QLatin1String("CloseStream")))
                    return;
                session.closeStreamReceived = true;
                for (const QString& message : std::as_const(finals_))
                    client->sendTextMessage(message);
                if (closeAfterFinals_)
                    client->close();
            });
            connect(client, &QWebSocket::disconnected, this, [this, client] {
                clients_.erase(std::remove(clients_.begin(), clients_.end(), client), clients_.end());
            });
        }
    });
}

FakeLiveServer::~FakeLiveServer()
{
    server_.close();
}

QString FakeLiveServer::host() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort());
}

void FakeLiveServer::setFinalMessages(QStringList messages, bool closeAfterFinals)
{
    // Read only when CloseStream arrives, so a change also applies to sessions already open. An
    // empty list with closeAfterFinals false plays a service that stays silent.
    finals_ = std::move(messages);
    closeAfterFinals_ = closeAfterFinals;
}

void FakeLiveServer::broadcast(const QString& text)
{
    for (QWebSocket* client : clients_)
        client->sendTextMessage(text);
}

ScriptedResponse openAIChatStream(const QByteArray& content)
{
    ScriptedResponse response;
    response.contentType = "text/event-stream";
    // The content goes into the JSON string unescaped, so callers must pass text that is already
    // valid there. Both events form one piece and go out in a single write.
    response.pieces = {"data: {\"choices\":[{\"delta\":{\"content\":\"" + content + "\"}}]}\n\ndata: [DONE]\n\n"};
    return response;
}
