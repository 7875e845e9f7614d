#pragma once

// Fake peers on 127.0.0.1 for the cloud clients: a small HTTP/1.1 server whose answers are
// scripted piece by piece (for streamed bodies), and a WebSocket server that records what a
// live session sends.
#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QTcpServer>
#include <QUrlQuery>
#include <QWebSocketServer>
#include <functional>
#include <vector>

class QTcpSocket;
class QWebSocket;

struct RecordedRequest {
    QByteArray method;
    QByteArray target; // path and query as sent
    QByteArray path;
    QUrlQuery query;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    QByteArray header(const QByteArray& name) const;
};

struct ScriptedResponse {
    int status = 200;
    QByteArray contentType = "application/json";
    QList<QByteArray> pieces; // written one after another, delayMs apart
    int delayMs = 0;
    bool hang = false; // never answer
    bool dropConnection = false; // close without answering
    qsizetype declaredLength = -1; // a Content-Length larger than the pieces cuts the answer short
};

// A chat completion streamed as one OpenAI-style event, then [DONE].
ScriptedResponse openAIChatStream(const QByteArray& content);

class FakeHttpServer : public QObject {
    Q_OBJECT
public:
    FakeHttpServer();
    ~FakeHttpServer() override;

    void respondWith(int status, const QByteArray& body, const QByteArray& contentType = "application/json");
    void setResponder(std::function<ScriptedResponse(const RecordedRequest&)> responder);
    QString baseAddress() const; // "http://127.0.0.1:<port>"
    const std::vector<RecordedRequest>& requests() const { return requests_; }

private:
    void onReadyRead(QTcpSocket* socket);
    void answer(QTcpSocket* socket, const ScriptedResponse& response);

    QTcpServer server_;
    std::function<ScriptedResponse(const RecordedRequest&)> responder_;
    std::vector<RecordedRequest> requests_;
    QHash<QTcpSocket*, QByteArray> buffers_;
};

// A port with nothing listening on it.
quint16 unusedPort();

// One live session as the fake server saw it.
struct LiveSessionRecord {
    QByteArray requestTarget; // path and query of the handshake
    QByteArray authorization;
    std::vector<QByteArray> binary;
    std::vector<QString> text;
    std::vector<int> binaryAfterClose; // indices of binary messages received after CloseStream
    bool closeStreamReceived = false;
};

class FakeLiveServer : public QObject {
    Q_OBJECT
public:
    FakeLiveServer();
    ~FakeLiveServer() override;

    QString host() const; // "http://127.0.0.1:<port>" (the client makes ws:// of it)
    void pauseHandshakes() { server_.pauseAccepting(); }
    void resumeHandshakes() { server_.resumeAccepting(); }
    // Messages sent to the client once CloseStream arrives, then the socket is closed
    // (unless closeAfterFinals is false).
    void setFinalMessages(QStringList messages, bool closeAfterFinals = true);
    // Sends a text message to every connected client.
    void broadcast(const QString& text);

    std::vector<LiveSessionRecord>& sessions() { return sessions_; }
    int connectedCount() const { return int(clients_.size()); }

private:
    QWebSocketServer server_;
    std::vector<QWebSocket*> clients_;
    std::vector<LiveSessionRecord> sessions_;
    QStringList finals_;
    bool closeAfterFinals_ = true;
};
