#pragma once

#include "core/Result.h"
#include "core/Transcript.h"

#include <QObject>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <optional>
#include <span>
#include <vector>

// The parts of a pre-recorded transcription answer that are read. Every field is required
// except a word's confidence and speaker.
struct DeepgramWord {
    QString word;
    float start = 0;
    float end = 0;
    std::optional<float> confidence;
    std::optional<int> speaker; // numbered from 0
    QString punctuatedWord;
};
struct DeepgramAlternative {
    QString transcript;
    std::vector<DeepgramWord> words;
};
struct DeepgramChannel {
    std::vector<DeepgramAlternative> alternatives;
};
struct DeepgramResults {
    std::vector<DeepgramChannel> channels;
};
struct DeepgramResponse {
    DeepgramResults results;
};

// Decodes an answer; on failure the reason is put in error.
std::optional<DeepgramResponse> decodeDeepgramResponse(const QByteArray& body, QString* error);
// A word as a segment: the punctuated word, its times and confidence, speaker + 1.
Segment segmentFromWord(const DeepgramWord& word);

// A failed batch transcription, by the domain it arose in: "DeepgramAPI" (the HTTP status as
// code, the body as message), "InvalidURL", "Network" (transport), "Decoding".
struct DeepgramRequestError {
    QString domain;
    int code = 0;
    QString message;

    QString description() const;
};

// Sends a whole recording to the pre-recorded endpoint in one POST.
class DeepgramTranscription : public QObject {
    Q_OBJECT
public:
    using Result = ::Result<Transcript, DeepgramRequestError>;
    using Completion = std::function<void(const Result&)>;

    explicit DeepgramTranscription(QObject* parent = nullptr);

    void transcribeWithDeepgram(std::span<const float> samples, const QString& language, bool diarize,
                                const std::optional<QString>& model, const QStringList& keywords, const QString& apiKey,
                                Completion done);

    // https://<host>/v1/listen with the query in its fixed order.
    static QUrl listenURL(const QString& language, bool diarize, const std::optional<QString>& model,
                          const QStringList& keywords);
};
