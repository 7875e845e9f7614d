#pragma once

#include "engines/CloudHosts.h"
#include "core/Result.h"
#include "core/Transcript.h"

#include <QObject>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <memory>
#include <span>
#include <vector>

// A failed cloud transcription. Every failure is one of these; none becomes empty text.
struct TranscriptionError {
    enum class Kind {
        networkError, // transport failure (refused, reset, DNS, TLS)
        serverError, // the service answered a status outside 200-299
        timeoutError, // no byte arrived within the request time-out
        jsonParsingError, // the answer is not JSON
        unknownError, // the samples cannot be encoded
    };
    Kind kind = Kind::unknownError;
    int statusCode = 0; // serverError: the HTTP status
    QString message;

    QString description() const;
};

// Uploads recordings to an OpenAI-compatible transcription endpoint (OpenAI's, or Groq's for
// a Groq key) in 600-second chunks, one after another. Completions run on the main thread.
class CloudTranscription : public QObject {
    Q_OBJECT
public:
    using Result = ::Result<Transcript, TranscriptionError>;
    using Completion = std::function<void(const Result&)>;

    static constexpr std::size_t chunkSamples = 16000u * 30u * 20u; // 600 s at 16 kHz

    explicit CloudTranscription(QObject* parent = nullptr);

    // The whole recording; an empty recording completes with empty text and sends nothing.
    void transcribeWithGroq(std::vector<float> samples, const QString& modelID, const QString& language,
                            bool tokenTimestamps, const QString& apiKey, const QStringList& vocabulary,
                            Completion done);
    // The same over samples that keepAlive holds until done ran (no copy is made).
    void transcribeWithGroq(std::span<const float> samples, std::shared_ptr<const void> keepAlive,
                            const QString& modelID, const QString& language, bool tokenTimestamps,
                            const QString& apiKey, const QStringList& vocabulary, Completion done);

    static bool isGroqKey(const QString& apiKey);
    static QUrl openAIEndpoint();
    static QUrl groqEndpoint();

private:
    void uploadChunk(std::span<const float> chunk, const QUrl& url, const QString& modelID, const QString& language,
                     bool tokenTimestamps, const HttpHeaders& headers, const QString& prompt, float timeOffset,
                     bool isGroq, Completion done);
    void runChunk(std::span<const float> samples, std::shared_ptr<const void> keepAlive, std::size_t begin, QUrl url,
                  QString modelID, QString language, bool tokenTimestamps, HttpHeaders headers, QString prompt,
                  float offset, bool isGroq, std::shared_ptr<Transcript> collected, Completion done);
};

// Text and segments of a verbose_json answer; nullopt when the body is not JSON.
std::optional<Transcript> parseVerboseTranscription(const QByteArray& body, float timeOffset);
