/*
 * Turns a recording into text by uploading it as WAV forms to an OpenAI-style endpoint.
 * transcribeWithGroq picks the address and headers once, runChunk cuts a chunk and hands it to
 * uploadChunk, and the reply handler there parses the answer and calls back into runChunk, which
 * starts the next chunk or finishes. The chunks share one Transcript behind a shared_ptr; it grows
 * in recording order because a chunk starts only after the one before it was answered. The first
 * failure ends the chain, and the caller then gets the error alone.
 */
#include "engines/CloudTranscription.h"

#include "core/CrashReporter.h"
#include "core/Logging.h"
#include "audio/WavFile.h"
#include "settings/UserDefaults.h"

#include <QDateTime>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <nlohmann/json.hpp>

namespace {

// A missing or non-numeric field reads as 0, so a segment without times lands at its chunk's
// offset instead of failing the whole answer.
float readFloat(const nlohmann::json& object, const char* key)
{
    auto it = object.find(key);
    if (it == object.end() || !it->is_number())
        return 0;
    return it->get<float>();
}

QString readString(const nlohmann::json& object, const char* key)
{
    auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return {};
    return QString::fromStdString(it->get<std::string>());
}

QHttpPart textPart(const QByteArray& name, const QString& value)
{
    QHttpPart part;
    part.setHeader(QNetworkRequest::ContentDispositionHeader, QByteArray("form-data; name=\"" + name + "\""));
    part.setBody(value.toUtf8());
    return part;
}

void fail(const CloudTranscription::Completion& done, const TranscriptionError& error)
{
    qCCritical(lcEngines).noquote() << error.description();
    reportError(error.description());
    done(error);
}

} // namespace

QString TranscriptionError::description() const
{
    switch (kind) {
    case Kind::networkError: return QStringLiteral("Transcription failed: network error: %1").arg(message);
    case Kind::serverError:
        return QStringLiteral("Transcription failed: the service answered %1: %2").arg(statusCode).arg(message);
    case Kind::timeoutError: return QStringLiteral("Transcription failed: the request timed out");
    case Kind::jsonParsingError: return QStringLiteral("Transcription failed: the answer could not be read");
    case Kind::unknownError: break;
    }
    return QStringLiteral("Transcription failed: %1").arg(message);
}

std::optional<Transcript> parseVerboseTranscription(const QByteArray& body, float timeOffset)
{
    // With exceptions turned off, a broken body gives a discarded value instead of a throw. Only
    // that yields nullopt: valid JSON that is not an object, such as an empty array, returns an
    // empty transcript.
    auto json = nlohmann::json::parse(body.constBegin(), body.constEnd(), nullptr, false);
    if (json.is_discarded())
        return std::nullopt;
    Transcript transcript;
    if (!json.is_object())
        return transcript;
    transcript.text = readString(json, "text");
    auto segments = json.find("segments");
    if (segments != json.end() && segments->is_array()) {
        for (const auto& element : *segments) {
            if (!element.is_object())
                continue;
            Segment segment;
            segment.text = readString(element, "text");
            segment.start = readFloat(element, "start") + timeOffset;
            segment.end = readFloat(element, "end") + timeOffset;
            transcript.segments.push_back(std::move(segment));
        }
    }
    return transcript;
}

CloudTranscription::CloudTranscription(QObject* parent)
    : QObject(parent)
{
}

bool CloudTranscription::isGroqKey(const QString& apiKey)
{
    return apiKey.startsWith(QLatin1String("gsk"));
}

QUrl CloudTranscription::openAIEndpoint()
{
    return QUrl(cloudhost::baseAddress(cloudhost::storedHost(SettingsKey::openAIHost), QStringLiteral("https"))
                + QStringLiteral("/v1/audio/transcriptions"));
}

QUrl CloudTranscription::groqEndpoint()
{
    return QUrl(cloudhost::baseAddress(cloudhost::storedHost(SettingsKey::groqHost), QStringLiteral("https"))
                + QStringLiteral("/openai/v1/audio/transcriptions"));
}

void CloudTranscription::transcribeWithGroq(std::vector<float> samples, const QString& modelID, const QString& language,
                                            bool tokenTimestamps, const QString& apiKey, const QStringList& vocabulary,
                                            Completion done)
{
    // The samples move into shared storage because the upload goes on after this call returns. The
    // span points into that same vector, and the shared_ptr passed as keepAlive holds it until the
    // last chunk is cut.
    auto shared = std::make_shared<const std::vector<float>>(std::move(samples));
    transcribeWithGroq(std::span<const float>(*shared), shared, modelID, language, tokenTimestamps, apiKey, vocabulary,
                       std::move(done));
}

void CloudTranscription::transcribeWithGroq(std::span<const float> samples, std::shared_ptr<const void> keepAlive,
                                            const QString& modelID, const QString& language, bool tokenTimestamps,
                                            const QString& apiKey, const QStringList& vocabulary, Completion done)
{
    HttpHeaders headers{{QByteArrayLiteral("Authorization"), ("Bearer " + apiKey).toUtf8()},
                        {QByteArrayLiteral("Content-Type"), QByteArrayLiteral("multipart/form-data")}};
    const QString prompt = vocabulary.join(QStringLiteral(", "));
    // The key alone decides the service: one that starts with gsk goes to Groq's address, any
    // other to OpenAI's. The flag also reaches uploadChunk, where it decides which form fields are
    // sent.
    const bool isGroq = isGroqKey(apiKey);
    const QUrl url = isGroq ? groqEndpoint() : openAIEndpoint();
    if (samples.empty()) {
        // Completes before this call returns, unlike an answered upload, so the caller's handler
        // must cope with running at once.
        done(Transcript{});
        return;
    }
    runChunk(samples, std::move(keepAlive), 0, url, modelID, language, tokenTimestamps, headers, prompt, 0.0f, isGroq,
             std::make_shared<Transcript>(), std::move(done));
}

void CloudTranscription::runChunk(std::span<const float> samples, std::shared_ptr<const void> keepAlive,
                                  std::size_t begin, QUrl url, QString modelID, QString language, bool tokenTimestamps,
                                  HttpHeaders headers, QString prompt, float offset, bool isGroq,
                                  std::shared_ptr<Transcript> collected, Completion done)
{
    // A 25-minute recording has 24,000,000 samples at 16 kHz: the chunks end at 9,600,000,
    // 19,200,000 and 24,000,000, the last one holding 300 seconds. An exact multiple of the chunk
    // size leaves no empty chunk behind, because the test below stops as soon as end reaches the
    // size.
    const std::size_t end = std::min(samples.size(), begin + chunkSamples);
    // The lambda copies what the next round needs, keepAlive included, because this call's
    // parameters are gone when the answer arrives.
    uploadChunk(samples.subspan(begin, end - begin), url, modelID, language, tokenTimestamps, headers, prompt, offset,
                isGroq, [=, this](const Result& result) {
                    if (!result.ok()) {
                        // Logged where it arose; the chunks done so far are dropped.
                        done(result.error());
                        return;
                    }
                    collected->text += result.value().text;
                    collected->segments.append(result.value().segments);
                    // Each answer counts its times from the start of its own chunk. With offset 0
                    // and 9,600,000 samples at 16 kHz, next is 600, so a segment at 2.5 s in the
                    // second chunk is stored at 602.5 s. The division drops part seconds, which
                    // can occur only in the last chunk, where next is not used.
                    const float next = offset + float((end - begin) / std::size_t(defaultSampleRate));
                    if (end >= samples.size()) {
                        done(*collected);
                        return;
                    }
                    runChunk(samples, keepAlive, end, url, modelID, language, tokenTimestamps, headers, prompt, next,
                             isGroq, collected, done);
                });
}

void CloudTranscription::uploadChunk(std::span<const float> chunk, const QUrl& url, const QString& modelID,
                                     const QString& language, bool tokenTimestamps, const HttpHeaders& headers,
                                     const QString& prompt, float timeOffset, bool isGroq, Completion done)
{
    const qint64 encodeStart = QDateTime::currentMSecsSinceEpoch();
    // The encoding finishes before this call returns, so the span is not read again once the
    // request is out.
    auto wav = wavData(chunk.data(), chunk.size(), defaultSampleRate, 1);
    qCDebug(lcEngines).noquote()
        << QStringLiteral("Encoding audio took %1ms").arg(QDateTime::currentMSecsSinceEpoch() - encodeStart);
    if (!wav) {
        fail(done,
             TranscriptionError{TranscriptionError::Kind::unknownError, 0,
                                QStringLiteral("the recording is too long to encode")});
        return;
    }

    auto* form = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    QHttpPart file;
    file.setHeader(QNetworkRequest::ContentDispositionHeader,
                   QByteArrayLiteral("form-data; name=\"file\"; filename=\"audio.wav\""));
    file.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("audio/wav"));
    file.setBody(*wav);
    form->append(file);
    form->append(textPart("prompt", prompt));
    if (!language.isEmpty() && language != QLatin1String("auto"))
        form->append(textPart("language", language));
    // Groq gets no granularity field; elsewhere it asks for times by word or by segment.
    if (!isGroq)
        form->append(textPart("timestamp_granularities[0]",
                              tokenTimestamps ? QStringLiteral("word") : QStringLiteral("segment")));
    form->append(textPart("model", modelID));
    form->append(textPart("response_format", QStringLiteral("verbose_json")));

    QNetworkRequest request(url);
    // The plain Content-Type set together with the authorization names no boundary, and without
    // one the service could not split the form, so it is dropped here whatever its letter case.
    HttpHeaders withoutContentType;
    for (const auto& header : headers) {
        if (header.first.compare("Content-Type", Qt::CaseInsensitive) != 0)
            withoutContentType.append(header);
    }
    cloudhost::prepare(request, withoutContentType); // the form sets its own Content-Type with the boundary
    const qint64 requestStart = QDateTime::currentMSecsSinceEpoch();
    QNetworkReply* reply = cloudhost::network().post(request, form);
    // Qt reads the form while it sends, so the form must live as long as the reply; as its child
    // it is deleted along with it.
    form->setParent(reply);
    // The reply belongs to this object, which is also the context of the connection: if it is
    // destroyed during a request, the reply goes too and the handler does not run.
    reply->setParent(this);
    connect(reply, &QNetworkReply::finished, this, [reply, timeOffset, requestStart, done = std::move(done)] {
        // Deferred because the reply is still emitting finished; it stays readable for the rest of
        // the handler.
        reply->deleteLater();
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        const QByteArray body = reply->readAll();
        // No status means that no HTTP answer came, so the cause is the transport or the time-out.
        // This is tested first, as toInt would turn a missing status into 0 and make it look like
        // an answer of the service.
        if (!status.isValid()) {
            qCDebug(lcEngines).noquote() << "Failed to transcribe samples:" << reply->errorString();
            TranscriptionError error{cloudhost::timedOut(*reply) ? TranscriptionError::Kind::timeoutError
                                                                 : TranscriptionError::Kind::networkError,
                                     0, reply->errorString()};
            fail(done, error);
            return;
        }
        const int code = status.toInt();
        if (code < 200 || code > 299) {
            TranscriptionError error{TranscriptionError::Kind::serverError, code,
                                     cloudhost::errorMessageFromBody(body, code)};
            qCDebug(lcEngines).noquote() << "Failed to transcribe samples:" << error.description();
            fail(done, error);
            return;
        }
        // A success status with an error member is still a failure of the service.
        auto json = nlohmann::json::parse(body.constBegin(), body.constEnd(), nullptr, false);
        if (json.is_object() && json.contains("error") && !json["error"].is_null()) {
            fail(done,
                 TranscriptionError{TranscriptionError::Kind::serverError, code,
                                    cloudhost::errorMessageFromBody(body, code)});
            return;
        }
        auto transcript = parseVerboseTranscription(body, timeOffset);
        if (!transcript) {
            fail(done, TranscriptionError{TranscriptionError::Kind::jsonParsingError, 0, QString()});
            return;
        }
        qCDebug(lcEngines).noquote()
            << QStringLiteral("Transcribed samples took: %1ms").arg(QDateTime::currentMSecsSinceEpoch() - requestStart);
        done(*transcript);
    });
}
