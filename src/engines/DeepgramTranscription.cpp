/*
 * Transcribes a recording with one POST to Deepgram and turns the strictly checked answer into a
 * Transcript. transcribeWithDeepgram builds the address, encodes the samples and sends them; the
 * reply handler sorts out transport and status errors, then decodes the body and maps its words to
 * segments. The decoding helpers throw on the first field that does not fit, and
 * decodeDeepgramResponse turns that into an empty result with a reason. The failure paths of a
 * request end in the local fail, which logs, reports and then completes.
 */
#include "engines/DeepgramTranscription.h"

#include "core/CrashReporter.h"
#include "core/Logging.h"
#include "engines/CloudHosts.h"
#include "audio/WavFile.h"
#include "settings/UserDefaults.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace {

using json = nlohmann::json;

// Returns a reference into object, so the parsed root must outlive it. The object check comes
// first because find on an array or a number just returns end, and the reason would then speak of
// a missing key.
const json& required(const json& object, const char* key)
{
    if (!object.is_object())
        throw std::runtime_error(std::string("expected an object holding \"") + key + "\"");
    auto it = object.find(key);
    if (it == object.end())
        throw std::runtime_error(std::string("missing key \"") + key + "\"");
    return *it;
}

QString requiredString(const json& object, const char* key)
{
    const json& value = required(object, key);
    if (!value.is_string())
        throw std::runtime_error(std::string("\"") + key + "\" is not a string");
    return QString::fromStdString(value.get<std::string>());
}

float requiredFloat(const json& object, const char* key)
{
    const json& value = required(object, key);
    if (!value.is_number())
        throw std::runtime_error(std::string("\"") + key + "\" is not a number");
    return value.get<float>();
}

const json& requiredArray(const json& object, const char* key)
{
    const json& value = required(object, key);
    if (!value.is_array())
        throw std::runtime_error(std::string("\"") + key + "\" is not an array");
    return value;
}

DeepgramWord decodeWord(const json& value)
{
    DeepgramWord word;
    word.word = requiredString(value, "word");
    word.start = requiredFloat(value, "start");
    word.end = requiredFloat(value, "end");
    // Null counts as absent for the two optional fields, but a value of the wrong type still fails
    // the whole answer.
    if (auto it = value.find("confidence"); it != value.end() && !it->is_null()) {
        if (!it->is_number())
            throw std::runtime_error("\"confidence\" is not a number");
        word.confidence = it->get<float>();
    }
    if (auto it = value.find("speaker"); it != value.end() && !it->is_null()) {
        if (!it->is_number_integer())
            throw std::runtime_error("\"speaker\" is not an integer");
        word.speaker = it->get<int>();
    }
    word.punctuatedWord = requiredString(value, "punctuated_word");
    return word;
}

// Encodes the separators too, so R&D becomes R%26D and cannot split the query into two items.
QString queryValue(const QString& value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

} // namespace

std::optional<DeepgramResponse> decodeDeepgramResponse(const QByteArray& body, QString* error)
{
    // Broken JSON and each failed check below throw, and all end in the one catch, so a partly
    // filled response is never returned.
    try {
        const json root = json::parse(body.constBegin(), body.constEnd());
        DeepgramResponse response;
        for (const auto& channelValue : requiredArray(required(root, "results"), "channels")) {
            DeepgramChannel channel;
            for (const auto& alternativeValue : requiredArray(channelValue, "alternatives")) {
                DeepgramAlternative alternative;
                alternative.transcript = requiredString(alternativeValue, "transcript");
                for (const auto& wordValue : requiredArray(alternativeValue, "words"))
                    alternative.words.push_back(decodeWord(wordValue));
                channel.alternatives.push_back(std::move(alternative));
            }
            response.results.channels.push_back(std::move(channel));
        }
        return response;
    } catch (const std::exception& e) {
        if (error)
            *error = QString::fromUtf8(e.what());
        return std::nullopt;
    }
}

Segment segmentFromWord(const DeepgramWord& word)
{
    Segment segment;
    segment.text = word.punctuatedWord;
    segment.start = word.start;
    segment.end = word.end;
    segment.confidence = word.confidence;
    // Speaker 0 becomes 1 and speaker 1 becomes 2; without a speaker the segment keeps its
    // default.
    if (word.speaker)
        segment.speaker = *word.speaker + 1;
    return segment;
}

QString DeepgramRequestError::description() const
{
    // The code means something different by domain: here it is the HTTP status, for Network and
    // Timeout it is Qt's error number, and for the others it is 0.
    if (domain == QLatin1String("DeepgramAPI"))
        return QStringLiteral("Deepgram answered %1: %2").arg(code).arg(message);
    return QStringLiteral("%1 error %2: %3").arg(domain).arg(code).arg(message);
}

DeepgramTranscription::DeepgramTranscription(QObject* parent)
    : QObject(parent)
{
}

QUrl DeepgramTranscription::listenURL(const QString& language, bool diarize, const std::optional<QString>& model,
                                      const QStringList& keywords)
{
    QStringList items{QStringLiteral("encoding=linear16"), QStringLiteral("punctuate=true"),
                      QStringLiteral("paragraphs=true"),   QStringLiteral("numerals=true"),
                      QStringLiteral("smart_format=true"), QStringLiteral("language=") + queryValue(language)};
    if (diarize)
        items << QStringLiteral("diarize=true");
    if (model)
        items << QStringLiteral("model=") + queryValue(*model);
    // Each keyword gets an item of its own, so two of them give keywords=a&keywords=b.
    for (const QString& keyword : keywords)
        items << QStringLiteral("keywords=") + queryValue(keyword);
    const QString address
        = cloudhost::baseAddress(cloudhost::storedHost(SettingsKey::deepgramHost), QStringLiteral("https"))
        + QStringLiteral("/v1/listen?") + items.join(QLatin1Char('&'));
    // The query values are already percent-encoded, so strict parsing accepts them. A malformed
    // host gives an invalid URL, which the caller turns into an InvalidURL error, where the
    // tolerant mode might try to repair it.
    return QUrl(address, QUrl::StrictMode);
}

void DeepgramTranscription::transcribeWithDeepgram(std::span<const float> samples, const QString& language,
                                                   bool diarize, const std::optional<QString>& model,
                                                   const QStringList& keywords, const QString& apiKey, Completion done)
{
    // Holds its own copy of done, since the reply handler uses it after this call has returned.
    // For an error found before the POST, done runs at once, within the call.
    auto fail = [done](const DeepgramRequestError& error) {
        qCCritical(lcEngines).noquote() << "Error transcribing audio samples:" << error.description();
        reportError(QStringLiteral("Error transcribing audio samples: ") + error.description());
        done(error);
    };
    const QUrl url = listenURL(language, diarize, model, keywords);
    if (!url.isValid()) {
        fail(DeepgramRequestError{QStringLiteral("InvalidURL"), 0, url.errorString()});
        return;
    }
    // The samples are read only here, before the call returns, so the caller need not keep them
    // alive for the request.
    auto wav = wavData(samples.data(), samples.size(), defaultSampleRate, 1);
    if (!wav) {
        fail(DeepgramRequestError{QStringLiteral("InvalidInput"), 0, QStringLiteral("the recording is too long")});
        return;
    }
    QNetworkRequest request(url);
    cloudhost::prepare(request,
                       {{QByteArrayLiteral("Authorization"), ("Token " + apiKey).toUtf8()},
                        {QByteArrayLiteral("Content-Type"),
                         QByteArrayLiteral("audio/raw;encoding=signed-integer;bits=16;rate=16000;channels=1")}});
    QNetworkReply* reply = cloudhost::network().post(request, *wav);
    reply->setParent(this);
    connect(reply, &QNetworkReply::finished, this, [reply, done, fail] {
        reply->deleteLater();
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        const QByteArray body = reply->readAll();
        if (!status.isValid()) {
            fail(DeepgramRequestError{cloudhost::timedOut(*reply) ? QStringLiteral("Timeout")
                                                                  : QStringLiteral("Network"),
                                      int(reply->error()), reply->errorString()});
            return;
        }
        const int code = status.toInt();
        // Only 200 is taken to carry a transcript; another success code such as 204 is reported as
        // an error with the body as its message.
        if (code != 200) {
            const QString text = QString::fromUtf8(body);
            // fromUtf8 replaces bytes it cannot read with U+FFFD, so encoding the text again gives
            // other bytes than the body. A single FF byte comes back as EF BF BD, and the message
            // becomes "Unknown error".
            const bool validUtf8 = QString::fromUtf8(text.toUtf8()) == text && text.toUtf8() == body;
            fail(DeepgramRequestError{QStringLiteral("DeepgramAPI"), code,
                                      validUtf8 ? text : QStringLiteral("Unknown error")});
            return;
        }
        QString decodeError;
        auto response = decodeDeepgramResponse(body, &decodeError);
        if (!response) {
            fail(DeepgramRequestError{QStringLiteral("Decoding"), 0, decodeError});
            return;
        }
        Transcript transcript;
        const auto& channels = response->results.channels;
        // Only the first alternative of the first channel is used, which fits the mono upload. An
        // answer without channels or alternatives completes with an empty transcript, not with an
        // error.
        if (!channels.empty() && !channels.front().alternatives.empty()) {
            const auto& alternative = channels.front().alternatives.front();
            transcript.text = alternative.transcript;
            for (const auto& word : alternative.words)
                transcript.segments.push_back(segmentFromWord(word));
        }
        done(transcript);
    });
}
