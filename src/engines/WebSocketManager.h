#pragma once

#include "core/Result.h"
#include "core/Transcript.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <span>

class QWebSocket;

// One live transcription session over a WebSocket. Audio buffers may arrive from any
// thread (send); the socket, its events and the update handler live on the main thread.
// Every converted buffer is written exactly once, in capture order, and nothing is written
// after closeSession.
class WebSocketManager : public QObject {
    Q_OBJECT
public:
    using UpdateHandler
        = std::function<void(const QString& transcript, const std::vector<Segment>& segments, bool isFinal)>;

    // The model the live socket asks for, whatever voice model the mode names.
    static constexpr const char* liveModel = "nova-2";

    explicit WebSocketManager(QObject* parent = nullptr);
    ~WebSocketManager() override;

    // Opens a new socket; buffers sent before it is up are kept and flushed once it is.
    void connect(const QString& apiKey, const QString& language, const QStringList& keywords, bool diarize,
                 int speakerOffset, int channels);
    // Flushes what is queued on a connected socket, asks the service to finalise, and keeps
    // the socket only until its final results arrived (the service closes) or the stored
    // time-out passed; finished then runs on the main thread. Audio queued while no socket
    // was up is discarded.
    void closeSession(std::function<void()> finished = {});
    void setUpdateHandler(UpdateHandler handler);

    // Any thread. Empty or unconvertible buffers are dropped.
    void send(std::span<const float> samples);

    // Float samples as signed 16-bit little-endian PCM (x × 32767, clamped, truncated).
    static std::optional<QByteArray> bufferToData(std::span<const float> samples);
    // The address of a session, as sent.
    static QString sessionAddress(const QString& language, const QStringList& keywords, bool diarize, int channels);

    // Parses one transcript message; nullopt when it is not JSON or has no alternatives.
    struct Update {
        QString transcript;
        std::vector<Segment> segments;
        bool isFinal = false;
    };
    static std::optional<Update> parseMessage(const QString& text, int speakerOffset);

    bool isConnected() const;
    int backlogSize() const;

signals:
    // The socket failed (handshake refused, connection lost); the session is not usable.
    void errorOccurred(const QString& message);

private:
    void handleMessage(const QString& text);
    void flush();
    void scheduleFlush();
    void finishClosing(QWebSocket* socket);

    mutable std::mutex mutex_;
    bool socketExists_ = false; // guarded: a socket is open or opening
    bool isConnected_ = false; // guarded
    bool flushScheduled_ = false; // guarded
    std::deque<QByteArray> dataBuffer_; // guarded

    // Main thread only.
    QWebSocket* socket_ = nullptr;
    QPointer<QWebSocket> closing_;
    std::function<void()> closeFinished_;
    UpdateHandler updateHandler_;
    std::optional<qint64> openSessionStart_;
    int speakerOffset_ = 0;
};
