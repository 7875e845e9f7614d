/*
 * Streams live audio to a transcription service and hands the parsed answers to a handler. send()
 * converts samples and queues them under mutex_; flush() writes the queue to the socket on the
 * main thread, posted by send() or called once the handshake is done. closeSession() moves a
 * connected socket from socket_ to closing_, where it still delivers final results until
 * finishClosing() drops it. The mutex guards the queue and the flags, while the socket pointers
 * rely on staying on the main thread.
 */
#include "engines/WebSocketManager.h"

#include "core/Logging.h"
#include "engines/CloudHosts.h"
#include "audio/WavFile.h"
#include "settings/UserDefaults.h"

#include <QDateTime>
#include <QNetworkRequest>
#include <QTimer>
#include <QWebSocket>
#include <QtEndian>
#include <nlohmann/json.hpp>

namespace {

float readFloat(const nlohmann::json& object, const char* key)
{
    auto it = object.find(key);
    return it != object.end() && it->is_number() ? it->get<float>() : 0.0f;
}

QString readString(const nlohmann::json& object, const char* key)
{
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

} // namespace

WebSocketManager::WebSocketManager(QObject* parent)
    : QObject(parent)
{
}

WebSocketManager::~WebSocketManager()
{
    if (socket_)
        socket_->abort();
    if (closing_)
        closing_->abort();
}

QString WebSocketManager::sessionAddress(const QString& language, const QStringList& keywords, bool diarize,
                                         int channels)
{
    QString address = cloudhost::webSocketBaseAddress(cloudhost::storedHost(SettingsKey::deepgramHost))
        + QStringLiteral("/v1/listen?encoding=linear16&diarize=")
        + (diarize ? QStringLiteral("true") : QStringLiteral("false")) + QStringLiteral("&sample_rate=16000&channels=")
        + QString::number(channels);
    if (channels >= 2)
        address += QStringLiteral("&multichannel=true");
    address += QStringLiteral("&smart_format=true&interim_results=true&model=") + QLatin1String(liveModel)
        + QStringLiteral("&language=") + language;
    if (!keywords.isEmpty()) {
        // Each keyword is encoded on its own, so that a space or & cannot break the query or the
        // strict URL parse in connect(): "Qt Quick" and "R&D" become
        // &keywords=Qt%20Quick&keywords=R%26D.
        QStringList encoded;
        for (const QString& keyword : keywords)
            encoded << QString::fromLatin1(QUrl::toPercentEncoding(keyword));
        address += QStringLiteral("&keywords=") + encoded.join(QStringLiteral("&keywords="));
    }
    return address;
}

// Replaces any current socket and returns before the handshake is done. A previous session that is
// still closing is ended first, which runs its finished callback inside this call, before the new
// socket exists. The queue is left alone, so audio sent before connect() goes out too.
void WebSocketManager::connect(const QString& apiKey, const QString& language, const QStringList& keywords,
                               bool diarize, int speakerOffset, int channels)
{
    speakerOffset_ = speakerOffset;
    openSessionStart_ = QDateTime::currentMSecsSinceEpoch();
    // A session still waiting for its finals belongs to the previous recording.
    if (closing_)
        finishClosing(closing_);

    QNetworkRequest request(QUrl(sessionAddress(language, keywords, diarize, channels), QUrl::StrictMode));
    request.setRawHeader("Authorization", ("Token " + apiKey).toUtf8());
    request.setTransferTimeout(60000);

    if (socket_) {
        // Cutting the signals first keeps the abort of the old socket from reaching this object's
        // handlers.
        socket_->disconnect(this);
        socket_->abort();
        socket_->deleteLater();
    }
    auto* socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    socket_ = socket;
    {
        std::lock_guard lock(mutex_);
        socketExists_ = true;
    }
    QObject::connect(socket, &QWebSocket::connected, this, [this, socket] {
        if (socket != socket_)
            return;
        {
            std::lock_guard lock(mutex_);
            // Setting the flag before flushing leaves no gap: a buffer queued earlier is taken by
            // the flush below, and a later one sees isConnected_ and schedules its own.
            isConnected_ = true;
        }
        if (openSessionStart_)
            qCDebug(lcEngines).noquote() << QStringLiteral("Websocket connection established in %1ms")
                                                .arg(QDateTime::currentMSecsSinceEpoch() - *openSessionStart_);
        flush();
    });
    QObject::connect(socket, &QWebSocket::textMessageReceived, this, &WebSocketManager::handleMessage);
    QObject::connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
                     [this, socket](QAbstractSocket::SocketError) {
                         const QString message = socket->errorString();
                         qCCritical(lcEngines).noquote() << message;
                         if (socket == socket_)
                             emit errorOccurred(message);
                     });
    socket->open(request);
}

void WebSocketManager::setUpdateHandler(UpdateHandler handler)
{
    updateHandler_ = std::move(handler);
}

std::optional<QByteArray> WebSocketManager::bufferToData(std::span<const float> samples)
{
    if (samples.empty())
        return std::nullopt;
    QByteArray data;
    data.resize(qsizetype(samples.size() * 2));
    for (std::size_t i = 0; i < samples.size(); ++i)
        qToLittleEndian<qint16>(sampleToInt16(samples[i]), data.data() + 2 * i);
    return data;
}

void WebSocketManager::send(std::span<const float> samples)
{
    auto data = bufferToData(samples);
    if (!data) {
        // An empty binary message would end the service's stream.
        if (!samples.empty())
            qCCritical(lcEngines).noquote() << "Failed to convert";
        return;
    }
    std::lock_guard lock(mutex_);
    dataBuffer_.push_back(std::move(*data));
    if (socketExists_ && isConnected_)
        scheduleFlush();
}

// Keeps at most one flush posted: buffers that arrive before it runs go out with it, which spares
// the event loop one call per audio buffer.
void WebSocketManager::scheduleFlush()
{
    // Called with mutex_ held.
    if (flushScheduled_)
        return;
    flushScheduled_ = true;
    QMetaObject::invokeMethod(
        this, [this] { flush(); }, Qt::QueuedConnection);
}

void WebSocketManager::flush()
{
    std::deque<QByteArray> out;
    {
        std::lock_guard lock(mutex_);
        // Reset even when nothing can be sent; otherwise scheduleFlush() would take a flush to be
        // still pending and later audio would stay queued.
        flushScheduled_ = false;
        if (!socket_ || !isConnected_)
            return;
        // Taking the whole queue keeps the order and lets the socket writes happen without the
        // lock, so send() does not wait for them.
        out.swap(dataBuffer_);
    }
    if (out.size() > 1)
        qCDebug(lcEngines).noquote() << "Sending backlogged data count:" << int(out.size());
    for (const QByteArray& chunk : out)
        socket_->sendBinaryMessage(chunk);
}

// With no socket, or one that never connected, finished is posted to the event loop and so does
// not run inside this call; with a connected socket it is kept for finishClosing().
void WebSocketManager::closeSession(std::function<void()> finished)
{
    std::deque<QByteArray> remaining;
    bool wasConnected;
    {
        // Queue and flags change in one locked step, so a flush already posted finds isConnected_
        // false and writes nothing after CloseStream.
        std::lock_guard lock(mutex_);
        wasConnected = isConnected_;
        if (wasConnected)
            remaining.swap(dataBuffer_);
        dataBuffer_.clear();
        isConnected_ = false;
        socketExists_ = false;
    }
    QWebSocket* socket = socket_;
    socket_ = nullptr;
    if (!socket) {
        if (finished)
            QMetaObject::invokeMethod(this, std::move(finished), Qt::QueuedConnection);
        return;
    }
    if (!wasConnected) {
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
        if (finished)
            QMetaObject::invokeMethod(this, std::move(finished), Qt::QueuedConnection);
        return;
    }
    for (const QByteArray& chunk : remaining)
        socket->sendBinaryMessage(chunk);
    socket->sendTextMessage(QStringLiteral("{\"type\":\"CloseStream\"}"));

    // The text message connection is left in place, so final results still reach the update
    // handler.
    closing_ = socket;
    closeFinished_ = std::move(finished);
    QObject::connect(socket, &QWebSocket::disconnected, this, [this, socket] { finishClosing(socket); });
    const double seconds
        = UserDefaults::current().doubleValue(QString::fromLatin1(SettingsKey::liveFinalResultsTimeout));
    // The timer has the socket as its context and is dropped with it. A stored 2.5 gives 2500 ms;
    // zero or less ends the session on the next pass of the event loop.
    QTimer::singleShot(int(std::max(0.0, seconds) * 1000), socket, [this, socket] { finishClosing(socket); });
}

// Reached from the disconnected signal, the timer or connect(); the comparison with closing_ lets
// just the first of them act.
void WebSocketManager::finishClosing(QWebSocket* socket)
{
    if (!socket || socket != closing_)
        return;
    closing_ = nullptr;
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
    // Moved out before the call, because finished may start or close another session and set
    // closeFinished_ again.
    auto finished = std::move(closeFinished_);
    closeFinished_ = {};
    if (finished)
        finished();
}

// Reads the first alternative alone. A wrong outer structure gives nullopt, while missing fields
// inside it fall back to defaults, so a message without words still yields its transcript.
std::optional<WebSocketManager::Update> WebSocketManager::parseMessage(const QString& text, int speakerOffset)
{
    const QByteArray bytes = text.toUtf8();
    auto json = nlohmann::json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (json.is_discarded() || !json.is_object())
        return std::nullopt;
    auto channel = json.find("channel");
    if (channel == json.end() || !channel->is_object())
        return std::nullopt;
    auto alternatives = channel->find("alternatives");
    if (alternatives == channel->end() || !alternatives->is_array() || alternatives->empty())
        return std::nullopt;
    const auto& first = alternatives->front();
    if (!first.is_object())
        return std::nullopt;
    Update update;
    update.transcript = readString(first, "transcript");
    if (auto words = first.find("words"); words != first.end() && words->is_array()) {
        for (const auto& word : *words) {
            if (!word.is_object())
                continue;
            Segment segment;
            segment.text = readString(word, "punctuated_word");
            segment.start = readFloat(word, "start");
            segment.end = readFloat(word, "end");
            segment.confidence = readFloat(word, "confidence");
            auto speaker = word.find("speaker");
            // Speaker 1 with an offset of 2 becomes 3; a word without an integer speaker counts as
            // speaker 0 and gets just the offset.
            segment.speaker
                = (speaker != word.end() && speaker->is_number_integer() ? speaker->get<int>() : 0) + speakerOffset;
            update.segments.push_back(std::move(segment));
        }
    }
    auto isFinal = json.find("is_final");
    update.isFinal = isFinal != json.end() && isFinal->is_boolean() && isFinal->get<bool>();
    return update;
}

void WebSocketManager::handleMessage(const QString& text)
{
    auto update = parseMessage(text, speakerOffset_);
    if (!update || !updateHandler_)
        return;
    updateHandler_(update->transcript, update->segments, update->isFinal);
}

bool WebSocketManager::isConnected() const
{
    std::lock_guard lock(mutex_);
    return isConnected_;
}

int WebSocketManager::backlogSize() const
{
    std::lock_guard lock(mutex_);
    return int(dataBuffer_.size());
}
