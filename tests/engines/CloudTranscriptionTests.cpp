// Cloud transcription: the WAV image, the OpenAI-compatible multipart upload in 600 s
// chunks and the Deepgram batch request, against fake services on 127.0.0.1.
#include "CloudFakeServer.h"
#include "engines/CloudTranscription.h"
#include "engines/DeepgramTranscription.h"
#include "audio/WavFile.h"
#include "settings/UserDefaults.h"
#include "support/TestSupport.h"

#include <QtEndian>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace testsupport;

namespace {

// One decoded part of an upload. fileName and contentType stay empty when the part's headers don't
// give them, which is how the tests tell the audio part from the plain text fields.
struct FormPart {
    QByteArray name;
    QByteArray fileName;
    QByteArray contentType;
    QByteArray body;
};

// Parses a multipart/form-data body (RFC 7578) back into its parts, in order.
std::vector<FormPart> parseMultipart(const RecordedRequest& request)
{
    // The boundary is taken from the request's own header, so the parser works with whatever
    // string the client picked. A request without one yields an empty list, which is why callers
    // check for parts before indexing.
    const QByteArray contentType = request.header("Content-Type");
    const int at = contentType.indexOf("boundary=");
    if (at < 0)
        return {};
    QByteArray boundary = contentType.mid(at + 9);
    // The boundary may legally be quoted in the header, but the quotes are not part of the
    // delimiter in the body, so they have to come off before the search.
    if (boundary.startsWith('"'))
        boundary = boundary.mid(1, boundary.size() - 2);
    const QByteArray delimiter = "--" + boundary;
    std::vector<FormPart> parts;
    qsizetype pos = request.body.indexOf(delimiter);
    while (pos >= 0) {
        pos += delimiter.size();
        // A delimiter followed by two more dashes closes the body. Testing for it before reading
        // headers keeps the end marker from being parsed as another part.
        if (request.body.mid(pos, 2) == "--")
            break;
        pos += 2; // CRLF
        const qsizetype headerEnd = request.body.indexOf("\r\n\r\n", pos);
        // The line break before a delimiter belongs to the delimiter, not to the content.
        // Searching for both together keeps those two bytes out of the part's body, so the exact
        // size checks on the WAV image hold.
        const qsizetype next = request.body.indexOf("\r\n" + delimiter, headerEnd);
        FormPart part;
        // Splitting on the line feed leaves a carriage return on each line; the trim below removes
        // it before the header names are compared.
        for (const QByteArray& line : request.body.mid(pos, headerEnd - pos).split('\n')) {
            const QByteArray trimmed = line.trimmed();
            if (trimmed.startsWith("content-disposition:") || trimmed.startsWith("Content-Disposition:")) {
                // The text searched for also occurs inside the filename attribute, so this relies
                // on the name attribute coming first in the header. The 6 skips the six characters
                // of the search text, as the 10 does for the filename below.
                const int n = trimmed.indexOf("name=\"");
                part.name = trimmed.mid(n + 6, trimmed.indexOf('"', n + 6) - n - 6);
                const int f = trimmed.indexOf("filename=\"");
                if (f >= 0)
                    part.fileName = trimmed.mid(f + 10, trimmed.indexOf('"', f + 10) - f - 10);
            } else if (trimmed.toLower().startsWith("content-type:")) {
                part.contentType = trimmed.mid(13).trimmed();
            }
        }
        part.body = request.body.mid(headerEnd + 4, next - headerEnd - 4);
        parts.push_back(part);
        // Steps over the line break only, leaving pos on the next delimiter, which the top of the
        // loop then skips. The first delimiter, found before the loop, has no line break in front
        // and enters the same way.
        pos = next + 2;
    }
    return parts;
}

std::vector<QByteArray> names(const std::vector<FormPart>& parts)
{
    std::vector<QByteArray> out;
    for (const auto& p : parts)
        out.push_back(p.name);
    return out;
}

// Returns the first part with that name. The marker for a missing part differs from an empty body,
// so a field sent without content can be told from one that was left out.
QByteArray partValue(const std::vector<FormPart>& parts, const QByteArray& name)
{
    for (const auto& p : parts)
        if (p.name == name)
            return p.body;
    return "<absent>";
}

// Reads byte by byte semantics rather than casting the pointer, so the offset needs no alignment
// and the result is the same on a big-endian host. The caller must make sure four bytes exist at
// the offset.
quint32 u32At(const QByteArray& bytes, int offset)
{
    return qFromLittleEndian<quint32>(bytes.constData() + offset);
}

// Turns the callback interface into a blocking call. An empty optional means no callback came
// within 30 seconds, which is different from a delivered error, so tests check that a result
// exists before asking whether it is ok.
std::optional<CloudTranscription::Result> runUpload(CloudTranscription& client, std::vector<float> samples,
                                                    const QString& language, bool words, const QString& key,
                                                    const QStringList& vocabulary)
{
    std::optional<CloudTranscription::Result> result;
    client.transcribeWithGroq(std::move(samples), "whisper-1", language, words, key, vocabulary,
                              [&](const CloudTranscription::Result& r) { result = r; });
    waitFor([&] { return result.has_value(); }, std::chrono::seconds(30));
    return result;
}

// Points both provider hosts at the same fake server, so the request path shows which provider was
// chosen. The server is declared before the client and therefore outlives it at teardown.
class CloudUploadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The reset must come before the hosts are set, or it would wipe them. It also keeps a
        // setting such as the short timeout in the failure test from reaching the next test.
        resetUserDefaults();
        UserDefaults::current().setValue(SettingsKey::openAIHost, server.baseAddress());
        UserDefaults::current().setValue(SettingsKey::groqHost, server.baseAddress());
    }
    FakeHttpServer server;
    CloudTranscription client;
};

} // namespace

TEST(CloudWavData, SamplesHeaderAndBounds)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<float> samples{0.5f, -0.5f, 1.0f, -1.0f, 2.0f, -2.0f, nan};
    // The values follow from scaling by 32767 and cutting toward zero: 0.5 gives 16383.5, stored
    // as 16383. Minus one gives -32767, so only input beyond the range, clamped, reaches -32768.
    // NaN is expected to land there too.
    const std::vector<short> expected{16383, -16383, 32767, -32767, 32767, -32768, -32768};
    auto image = wavData(samples.data(), samples.size());
    ASSERT_TRUE(image.has_value());
    ASSERT_EQ(image->size(), 44 + 2 * qsizetype(samples.size()));
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(qFromLittleEndian<qint16>(image->constData() + 44 + 2 * i), expected[i]) << "sample " << i;

    const std::vector<float> second(16000, 0.0f);
    image = wavData(second.data(), second.size());
    ASSERT_EQ(image->size(), 32044);
    EXPECT_EQ(image->left(4), "RIFF");
    // The RIFF size leaves out the first eight bytes of the file: 32044 - 8 = 32036. The data size
    // at offset 40 leaves out the whole 44-byte header, giving 32000.
    EXPECT_EQ(u32At(*image, 4), 32036u);
    EXPECT_EQ(image->mid(8, 8), "WAVEfmt ");
    EXPECT_EQ(u32At(*image, 16), 16u);
    EXPECT_EQ(qFromLittleEndian<quint16>(image->constData() + 20), 1);
    EXPECT_EQ(qFromLittleEndian<quint16>(image->constData() + 22), 1);
    EXPECT_EQ(u32At(*image, 24), 16000u);
    // Bytes per second: 16000 frames of one channel at two bytes each. It has to agree with the
    // rate at offset 24 and the frame size of 2 at offset 32.
    EXPECT_EQ(u32At(*image, 28), 32000u);
    EXPECT_EQ(qFromLittleEndian<quint16>(image->constData() + 32), 2);
    EXPECT_EQ(qFromLittleEndian<quint16>(image->constData() + 34), 16);
    EXPECT_EQ(image->mid(36, 4), "data");
    EXPECT_EQ(u32At(*image, 40), 32000u);

    EXPECT_FALSE(wavData(second.data(), 1, 16000, 0).has_value());
    EXPECT_FALSE(wavData(second.data(), 1, 16000, 40000).has_value());
    // The count is the smallest that overflows the header: 2 * 2147483630 + 36 is exactly 2^32,
    // one more than a 32-bit size field can hold. The buffer has only 16000 samples, so the check
    // has to come before the conversion loop.
    EXPECT_FALSE(wavData(second.data(), 2147483630u).has_value()) << "refused before reading any sample";
}

TEST_F(CloudUploadTest, OpenAIFormHasTheFieldsInOrder)
{
    server.respondWith(200, R"({"text":" hello","segments":[{"text":" hello","start":0.5,"end":1.25}]})");
    auto result = runUpload(client, std::vector<float>(1600, 0.25f), "de", true, "sk-test", {"alpha", "beta"});
    ASSERT_TRUE(result && result->ok());
    EXPECT_EQ(result->value().text, " hello");
    ASSERT_EQ(result->value().segments.size(), 1u);
    // The last two members stay unset because this answer carries neither a confidence nor a
    // speaker.
    EXPECT_EQ(result->value().segments[0], (Segment{" hello", 0.5f, 1.25f, std::nullopt, std::nullopt}));

    ASSERT_EQ(server.requests().size(), 1u);
    const auto& request = server.requests()[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/v1/audio/transcriptions");
    EXPECT_EQ(request.header("Authorization"), "Bearer sk-test");
    EXPECT_TRUE(request.header("Content-Type").startsWith("multipart/form-data; boundary="));
    const auto parts = parseMultipart(request);
    // Compares the whole list, so an extra, missing or reordered field fails, not just a wrong
    // value.
    EXPECT_EQ(names(parts),
              (std::vector<QByteArray>{"file", "prompt", "language", "timestamp_granularities[0]", "model",
                                       "response_format"}));
    ASSERT_FALSE(parts.empty());
    EXPECT_EQ(parts[0].fileName, "audio.wav");
    EXPECT_EQ(parts[0].contentType, "audio/wav");
    EXPECT_EQ(parts[0].body.size(), 44 + 2 * 1600);
    // The temporary vector lives until the end of the full expression, so its data pointer is
    // still valid while wavData reads it.
    EXPECT_EQ(parts[0].body, *wavData(std::vector<float>(1600, 0.25f).data(), 1600));
    EXPECT_EQ(partValue(parts, "prompt"), "alpha, beta");
    EXPECT_EQ(partValue(parts, "language"), "de");
    EXPECT_EQ(partValue(parts, "timestamp_granularities[0]"), "word");
    EXPECT_EQ(partValue(parts, "model"), "whisper-1");
    EXPECT_EQ(partValue(parts, "response_format"), "verbose_json");
    // Starts at 1 because part 0 is the audio file, the one part that carries a file name and a
    // content type.
    for (std::size_t i = 1; i < parts.size(); ++i)
        EXPECT_TRUE(parts[i].fileName.isEmpty() && parts[i].contentType.isEmpty()) << parts[i].name.constData();
}

TEST_F(CloudUploadTest, GroqKeyGoesToGroqPathWithoutGranularityAndAutoSendsNoLanguage)
{
    struct Case {
        QString key;
        QString language;
        QByteArray path;
        std::vector<QByteArray> parts;
    };
    // The first two rows show that "auto" and an empty language both leave the language field out.
    // The last row has the same language as the first but another key prefix, which changes the
    // path and adds the granularity field.
    const Case cases[] = {
        {"gsk_abc", "auto", "/openai/v1/audio/transcriptions", {"file", "prompt", "model", "response_format"}},
        {"gsk_abc", "", "/openai/v1/audio/transcriptions", {"file", "prompt", "model", "response_format"}},
        {"sk-x",
         "auto",
         "/v1/audio/transcriptions",
         {"file", "prompt", "timestamp_granularities[0]", "model", "response_format"}},
    };
    server.respondWith(200, R"({"text":"x"})");
    // The server keeps its requests across the loop, so the expected total grows by one per case.
    // A retry or a second upload would break the count.
    std::size_t seen = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key.toStdString() + "/" + c.language.toStdString());
        auto result = runUpload(client, std::vector<float>(160, 0.0f), c.language, false, c.key, {});
        ASSERT_TRUE(result && result->ok());
        ASSERT_EQ(server.requests().size(), ++seen);
        const auto& request = server.requests().back();
        EXPECT_EQ(request.path, c.path);
        const auto parts = parseMultipart(request);
        EXPECT_EQ(names(parts), c.parts);
        EXPECT_EQ(partValue(parts, "prompt"), "") << "an empty vocabulary still sends the prompt";
        // With words off, the granularity is "segment"; the form test above covers "word". Keys
        // starting with gsk are skipped because their form has no such field.
        if (!c.key.startsWith("gsk"))
            EXPECT_EQ(partValue(parts, "timestamp_granularities[0]"), "segment");
    }
}

TEST_F(CloudUploadTest, LongRecordingIsUploadedInChunksWithOffsets)
{
    int call = 0;
    // Answers by call order: the first chunk gets one segment, later ones get two, the last of
    // them without times. The counter is captured by reference and so must outlive the uploads.
    server.setResponder([&](const RecordedRequest&) {
        ScriptedResponse response;
        response.pieces
            = {++call == 1
                   ? QByteArray(R"({"text":" one","segments":[{"text":" one","start":0,"end":1}]})")
                   : QByteArray(R"({"text":"two","segments":[{"text":"two","start":1.5,"end":2.0},{"text":"x"}]})")};
        return response;
    });
    // 600.5 s: a full chunk and 8,000 samples.
    auto result = runUpload(client, std::vector<float>(9608000, 0.0f), "en", false, "sk", {});
    ASSERT_TRUE(result.has_value());
    ASSERT_TRUE(result->ok()) << result->error().description().toStdString();
    ASSERT_EQ(server.requests().size(), 2u);
    // A full chunk is 600 s at 16000 samples per second, 9600000 samples of two bytes, and each
    // chunk carries its own 44-byte WAV header.
    EXPECT_EQ(parseMultipart(server.requests()[0])[0].body.size(), 44 + 2 * 9600000);
    EXPECT_EQ(parseMultipart(server.requests()[1])[0].body.size(), 44 + 2 * 8000);
    EXPECT_EQ(result->value().text, " onetwo") << "joined exactly as received";
    ASSERT_EQ(result->value().segments.size(), 3u);
    // Times in the second answer count from the start of its chunk, so 600 s is added: 1.5 becomes
    // 601.5 and 2.0 becomes 602.
    EXPECT_FLOAT_EQ(result->value().segments[1].start, 601.5f);
    EXPECT_FLOAT_EQ(result->value().segments[1].end, 602.0f);
    EXPECT_FLOAT_EQ(result->value().segments[2].start, 600.0f) << "missing times are the offset alone";

    // Exactly 600 s is one upload; no samples send nothing.
    auto single = runUpload(client, std::vector<float>(9600000, 0.0f), "en", false, "sk", {});
    ASSERT_TRUE(single && single->ok());
    // Two requests from the long recording plus this one. The count must still be 3 after the
    // empty recording, which succeeds without contacting the server.
    EXPECT_EQ(server.requests().size(), 3u);
    auto empty = runUpload(client, {}, "en", false, "sk", {});
    ASSERT_TRUE(empty && empty->ok());
    EXPECT_TRUE(empty->value().text.isEmpty());
    EXPECT_TRUE(empty->value().segments.empty());
    EXPECT_EQ(server.requests().size(), 3u);
}

TEST_F(CloudUploadTest, FailuresAreTypedAndNeverEmptyText)
{
    struct Case {
        const char* name;
        ScriptedResponse response;
        TranscriptionError::Kind kind;
        int status;
        QString messagePart;
    };
    auto reply = [](int status, QByteArray body) {
        ScriptedResponse r;
        r.status = status;
        r.pieces = {body};
        return r;
    };
    ScriptedResponse hang;
    hang.hang = true;
    ScriptedResponse drop;
    drop.dropConnection = true;
    // The status is kept only for server errors. An answer of 200 that is not JSON reports 0,
    // while a 200 whose body holds an error object counts as a server error and keeps its 200.
    const Case cases[] = {
        {"401 with error object", reply(401, R"({"error":{"message":"Incorrect API key provided"}})"),
         TranscriptionError::Kind::serverError, 401, "Incorrect API key provided"},
        {"500 plain text", reply(500, "upstream broke"), TranscriptionError::Kind::serverError, 500, "upstream broke"},
        {"200 not JSON", reply(200, "<html>"), TranscriptionError::Kind::jsonParsingError, 0, ""},
        {"200 with an error member", reply(200, R"({"error":{"message":"model overloaded"}})"),
         TranscriptionError::Kind::serverError, 200, "model overloaded"},
        {"no answer in time", hang, TranscriptionError::Kind::timeoutError, 0, ""},
        {"connection dropped", drop, TranscriptionError::Kind::networkError, 0, ""},
    };
    // Lets the case that gets no answer end well within the 30 seconds that runUpload waits;
    // otherwise the test could see no result instead of a timeout error.
    UserDefaults::current().setValue(SettingsKey::cloudRequestTimeout, 0.3);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.setResponder([&](const RecordedRequest&) { return c.response; });
        auto result = runUpload(client, std::vector<float>(160, 0.0f), "en", false, "sk", {});
        ASSERT_TRUE(result.has_value());
        ASSERT_FALSE(result->ok());
        EXPECT_EQ(result->error().kind, c.kind) << result->error().description().toStdString();
        EXPECT_EQ(result->error().statusCode, c.status);
        EXPECT_TRUE(result->error().description().contains(c.messagePart));
    }

    // Nothing listening: a network error.
    UserDefaults::current().setValue(SettingsKey::openAIHost, "http://127.0.0.1:" + QString::number(unusedPort()));
    auto refused = runUpload(client, std::vector<float>(160, 0.0f), "en", false, "sk", {});
    ASSERT_TRUE(refused && !refused->ok());
    EXPECT_EQ(refused->error().kind, TranscriptionError::Kind::networkError);
}

TEST_F(CloudUploadTest, FailedSecondChunkDiscardsTheFirst)
{
    int call = 0;
    server.setResponder([&](const RecordedRequest&) {
        ScriptedResponse r;
        // The counter is advanced here and read again on the next line, so the status has to be
        // set before the body for the two to match.
        r.status = ++call == 1 ? 200 : 429;
        r.pieces = {call == 1 ? QByteArray(R"({"text":"first"})") : QByteArray(R"({"error":{"message":"slow down"}})")};
        return r;
    });
    // One sample more than a full chunk, the shortest recording that needs a second upload. The
    // first chunk's text must not come back as a partial success when the second is rejected.
    auto result = runUpload(client, std::vector<float>(9600001, 0.0f), "en", false, "sk", {});
    ASSERT_TRUE(result && !result->ok());
    EXPECT_EQ(result->error().statusCode, 429);
}

namespace {

// Blocking wrapper like runUpload, with language and key fixed. The samples are a constant 0.1,
// since the tests look at the body's size and not its sound.
std::optional<DeepgramTranscription::Result> runDeepgram(DeepgramTranscription& client, std::size_t samples,
                                                         bool diarize, std::optional<QString> model,
                                                         QStringList keywords)
{
    std::optional<DeepgramTranscription::Result> result;
    client.transcribeWithDeepgram(std::vector<float>(samples, 0.1f), "en", diarize, model, keywords, "dg-key",
                                  [&](const DeepgramTranscription::Result& r) { result = r; });
    waitFor([&] { return result.has_value(); });
    return result;
}

// Keeps the order of the query and lists a repeated key once per occurrence, so the two keywords
// show up as two entries.
QStringList queryKeys(const RecordedRequest& request)
{
    QStringList keys;
    for (const auto& item : request.query.queryItems(QUrl::FullyDecoded))
        keys << item.first;
    return keys;
}

} // namespace

TEST(CloudDeepgramBatch, QueryHeadersAndBody)
{
    resetUserDefaults();
    FakeHttpServer server;
    UserDefaults::current().setValue(SettingsKey::deepgramHost, server.baseAddress());
    server.respondWith(200, R"({"results":{"channels":[]}})");
    DeepgramTranscription client;

    auto result = runDeepgram(client, 16000, false, QString("nova-2"), {});
    ASSERT_TRUE(result && result->ok());
    const auto& plain = server.requests().back();
    EXPECT_EQ(plain.path, "/v1/listen");
    // With diarization off and no keywords, neither key is sent at all, rather than sent with a
    // false or blank value.
    EXPECT_EQ(queryKeys(plain),
              (QStringList{"encoding", "punctuate", "paragraphs", "numerals", "smart_format", "language", "model"}));
    EXPECT_EQ(plain.query.queryItemValue("encoding"), "linear16");
    EXPECT_EQ(plain.query.queryItemValue("model"), "nova-2");
    EXPECT_EQ(plain.header("Authorization"), "Token dg-key");
    EXPECT_EQ(plain.header("Content-Type"), "audio/raw;encoding=signed-integer;bits=16;rate=16000;channels=1");
    EXPECT_EQ(plain.body.size(), 32044) << "the whole WAV image, header included";
    EXPECT_TRUE(result->value().text.isEmpty()) << "no channel: empty transcript";

    result = runDeepgram(client, 160, true, QString("nova-2"), {"alpha", "rock & roll+1"});
    ASSERT_TRUE(result && result->ok());
    const auto& full = server.requests().back();
    EXPECT_EQ(queryKeys(full),
              (QStringList{"encoding", "punctuate", "paragraphs", "numerals", "smart_format", "language", "diarize",
                           "model", "keywords", "keywords"}));
    // The ampersand would split the query if it were not percent-encoded, so getting the phrase
    // back whole proves that it was escaped on the way out.
    EXPECT_EQ(full.query.allQueryItemValues("keywords", QUrl::FullyDecoded), (QStringList{"alpha", "rock & roll+1"}));

    result = runDeepgram(client, 160, false, std::nullopt, {});
    // The seven keys of the first request without the model, which is dropped when none is given.
    EXPECT_EQ(queryKeys(server.requests().back()).size(), 6);
}

TEST(CloudDeepgramBatch, AnswersBecomeSegmentsOrTypedErrors)
{
    resetUserDefaults();
    FakeHttpServer server;
    UserDefaults::current().setValue(SettingsKey::deepgramHost, server.baseAddress());
    DeepgramTranscription client;

    server.respondWith(200, R"({"metadata":{},"results":{"channels":[{"alternatives":[{"transcript":"Hi there.",
        "words":[{"word":"hi","start":0.1,"end":0.4,"confidence":0.9,"speaker":0,"punctuated_word":"Hi"},
                 {"word":"there","start":0.5,"end":0.9,"punctuated_word":"there."}]}]}]}})");
    auto result = runDeepgram(client, 160, true, QString("nova-2"), {});
    ASSERT_TRUE(result && result->ok());
    EXPECT_EQ(result->value().text, "Hi there.");
    ASSERT_EQ(result->value().segments.size(), 2u);
    // The text comes from punctuated_word, "Hi" and not "hi", and speaker 0 in the answer becomes
    // 1, so speakers count from one. The second word lacks both confidence and speaker, and they
    // stay unset instead of turning into zero.
    EXPECT_EQ(result->value().segments[0], (Segment{"Hi", 0.1f, 0.4f, 0.9f, 1}));
    EXPECT_EQ(result->value().segments[1], (Segment{"there.", 0.5f, 0.9f, std::nullopt, std::nullopt}));

    struct Case {
        const char* name;
        int status;
        QByteArray body;
        QString domain;
        int code;
    };
    // Only status 200 is decoded: the 201 row has a well-formed body and still fails. API errors
    // carry the HTTP status as their code, decoding errors carry 0, and a single word without
    // punctuated_word fails the whole answer.
    const Case cases[] = {
        {"401", 401, R"({"err_code":"INVALID_AUTH","err_msg":"Invalid credentials."})", "DeepgramAPI", 401},
        {"201 is not 200", 201, R"({"results":{"channels":[]}})", "DeepgramAPI", 201},
        {"word without punctuated_word", 200,
         R"({"results":{"channels":[{"alternatives":[{"transcript":"a","words":[{"word":"a","start":0,"end":1}]}]}]}})",
         "Decoding", 0},
        {"not JSON", 200, "nope", "Decoding", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.respondWith(c.status, c.body);
        result = runDeepgram(client, 160, false, std::nullopt, {});
        ASSERT_TRUE(result && !result->ok());
        EXPECT_EQ(result->error().domain, c.domain);
        EXPECT_EQ(result->error().code, c.code);
        // For a rejected request the message is the raw response body, not a field picked out of
        // its JSON.
        if (c.status != 200)
            EXPECT_EQ(result->error().message, QString::fromUtf8(c.body));
    }
}
