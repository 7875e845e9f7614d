// The cloud chat client: request bodies and routing, server-sent event streams of both
// formats (split anywhere), and failures that must never become an answer.
#include "CloudFakeServer.h"
#include "platform/alerts/FakeAlertPresenter.h"
#include "engines/CloudState.h"
#include "engines/ServerSentEvents.h"
#include "engines/ServiceAccount.h"
#include "platform/keychain/MemoryKeychain.h"
#include "settings/UserDefaults.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace testsupport;

namespace {

// Stands in for the app's choice of model and mode. Tests change the two public fields between
// calls, and the chat client, which was built with this object, has to see the new values. An
// empty model means that no language model is active.
class FakeModels : public ChatModelSource {
public:
    std::optional<ChatModel> activeLanguageModel() const override { return model; }
    bool isLoftModeActive() const override { return loft; }
    std::optional<ChatModel> model;
    bool loft = false;
};

// Builds a model for the tests. The provider decides where the request goes and how it is
// authenticated, while the format decides the shape of the body and of the stream. The two can
// differ, as when the makers' service speaks the Anthropic format. The path defaults to the OpenAI
// one whatever the format is, so tests that care about the path pass their own.
ChatModel model(IntelligenceProvider provider, IntelligenceProvider format, std::optional<QString> key = {},
                std::optional<QString> path = QString("/v1/chat/completions"))
{
    // The first two values differ so that a test can tell which one reaches the request body:
    // "provider-model" is expected there, and the first is used when the second is missing.
    return ChatModel{"qz-model", QString("provider-model"), key, provider, format, path};
}

// Lists the keys in the order in which they were written. ordered_json keeps insertion order, so
// comparing this list checks the order of the fields as well as their presence.
std::vector<std::string> keysOf(const nlohmann::ordered_json& object)
{
    std::vector<std::string> keys;
    for (auto it = object.begin(); it != object.end(); ++it)
        keys.push_back(it.key());
    return keys;
}

QByteArray headerOf(const QNetworkRequest& request, const char* name)
{
    return request.rawHeader(name);
}

// An OpenAI-style stream and an Anthropic-style stream with the same answer, including
// multi-byte characters and "data:" inside the content.
const QString expectedAnswer = QString::fromUtf8("Grüße, data: 5 € — done");

// The first delta has empty content and the last has none, and neither may add anything to the
// text. The three in between join to the expected answer: "Grüße, " then "data: 5 €" then " —
// done".
const QByteArray openAIStream
    = "data: {\"id\":\"c1\",\"choices\":[{\"delta\":{\"role\":\"assistant\",\"content\":\"\"}}]}\n\n"
      "data: {\"id\":\"c1\",\"choices\":[{\"delta\":{\"content\":\"Grüße, \"}}]}\n\n"
      "data: {\"id\":\"c1\",\"choices\":[{\"delta\":{\"content\":\"data: 5 €\"}}]}\n\n"
      "data: {\"id\":\"c1\",\"choices\":[{\"delta\":{\"content\":\" — done\"}}]}\n\n"
      "data: {\"id\":\"c1\",\"choices\":[{\"delta\":{},\"finish_reason\":\"stop\"}]}\n\n"
      "data: [DONE]\n\n";

// This one uses CRLF line ends and named events, unlike the stream above. The start, ping and stop
// events carry no text, so the answer comes from the two deltas alone: "Grüße, data: " and "5 € —
// done".
const QByteArray anthropicStream
    = "event: message_start\r\ndata: {\"type\":\"message_start\",\"message\":{\"id\":\"m1\"}}\r\n\r\n"
      "event: content_block_start\r\ndata: {\"type\":\"content_block_start\",\"index\":0}\r\n\r\n"
      "event: content_block_delta\r\ndata: "
      "{\"type\":\"content_block_delta\",\"index\":0,\"delta\":{\"type\":\"text_delta\",\"text\":\"Grüße, data: "
      "\"}}\r\n\r\n"
      "event: ping\r\ndata: {\"type\":\"ping\"}\r\n\r\n"
      "event: content_block_delta\r\ndata: "
      "{\"type\":\"content_block_delta\",\"index\":0,\"delta\":{\"type\":\"text_delta\",\"text\":\"5 € — "
      "done\"}}\r\n\r\n"
      "event: message_stop\r\ndata: {\"type\":\"message_stop\"}\r\n\r\n";

// Records what the callbacks of one chat call delivered. Each chunk holds the whole text so far
// and then the part that was new. If neither end callback came, completed and error both stay
// empty, which the tests catch with their assertions.
struct ChatRun {
    std::vector<std::pair<QString, QString>> chunks;
    std::optional<QString> completed;
    std::optional<ChatError> error;
    bool ended() const { return completed.has_value() || error.has_value(); }
};

// Connects the chat client to an in-memory keychain, a settable model source and a local server.
// GoogleTest builds a new fixture for each test, so recorded requests and the active model don't
// carry over.
class CloudChatTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetUserDefaults();
        // The account key is loaded before the test body starts, so tests with this fixture see
        // the state after launch. Waiting for a late key is tested separately, without the
        // fixture.
        keychain.setStoredSecret(ServiceAccount::keychainService, ServiceAccount::keychainAccount, "lic");
        bool loaded = false;
        QObject::connect(&account, &ServiceAccount::accountKeyChanged, [&] { loaded = true; });
        account.loadAccountKey();
        waitFor([&] { return loaded; });
    }

    // Makes one call with the active model and waits for it to end. With settle on, it keeps
    // listening for a moment, so that a second end or a late chunk would still be recorded. The
    // test over all byte offsets turns this off because it makes a call for every offset.
    ChatRun run(const QString& prompt = "Rewrite", const QString& text = "hello", bool settle = true)
    {
        ChatRun result;
        chat.complete(
            prompt, {}, text,
            [&](const QString& all, const QString& delta) {
                result.chunks.push_back({all, delta});
            },
            [&](const QString& answer) { result.completed = answer; },
            [&](const ChatError& error) { result.error = error; });
        // The result of the wait is not checked here. After a timeout the run has neither an
        // answer nor an error, and the caller's assertion fails.
        waitFor([&] { return result.ended(); });
        if (settle)
            spin(std::chrono::milliseconds(5)); // nothing may follow the end
        return result;
    }

    // Points a provider at the local server. The argument is a copy, so its name and its way of
    // authenticating stay as they were and just the host changes.
    IntelligenceProvider at(IntelligenceProvider provider) const
    {
        provider.host = server.baseAddress();
        return provider;
    }

    FakeAlertPresenter alerts;
    // The order of these members matters: the account refers to the keychain, and the chat client
    // to the models and the account. Members are built in this order and destroyed in reverse, so
    // each one outlives those that refer to it.
    MemoryKeychain keychain;
    ServiceAccount account{keychain};
    FakeModels models;
    CloudState chat{models, account};
    FakeHttpServer server;
};

} // namespace

TEST_F(CloudChatTest, OpenAIBodySkipsHalfExamplesAndEmptyParts)
{
    const ChatModel m = model(IntelligenceProvider::openai(), IntelligenceProvider::openai());
    // The second example has no output, so both of its halves must be left out. A lone "in two"
    // would give two user messages in a row. The empty prompt likewise adds no system message,
    // which leaves three messages in all.
    const std::vector<ChatExample> examples{{"in one", "out one"}, {"in two", ""}};
    const ChatBody body = chat.makeOpenAIBody(m, "", examples, "the text");
    const auto json = toJSON(body);
    EXPECT_EQ(keysOf(json), (std::vector<std::string>{"model", "messages", "stream"}));
    EXPECT_EQ(json["model"], "provider-model");
    EXPECT_EQ(json["stream"], true);
    EXPECT_EQ(body.messages,
              (std::vector<ChatMessage>{{"user", "in one", std::nullopt},
                                        {"assistant", "out one", std::nullopt},
                                        {"user", "the text", std::nullopt}}));
    // A message without a name has no "name" field at all, rather than one that is null.
    EXPECT_EQ(keysOf(json["messages"][0]), (std::vector<std::string>{"role", "content"}));

    // The reverse case: a prompt but no text gives just the system message. The model has nothing
    // but its first value, which then serves as the model name.
    const ChatBody withPrompt = chat.makeOpenAIBody(ChatModel{"id-only", {}, {}, {}, {}, {}}, "Be brief", {}, "");
    EXPECT_EQ(withPrompt.model, "id-only");
    EXPECT_EQ(withPrompt.messages, (std::vector<ChatMessage>{{"system", "Be brief", std::nullopt}}));

    // Decoding ignores fields it doesn't know, such as "extra", but keeps the optional name. A
    // message without content is rejected as a whole.
    auto decoded = decodeChatMessage(nlohmann::json::parse(R"({"role":"user","content":"x","name":"n","extra":1})"));
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(*decoded, (ChatMessage{"user", "x", QString("n")}));
    EXPECT_FALSE(decodeChatMessage(nlohmann::json::parse(R"({"role":"user"})")).has_value());
}

TEST_F(CloudChatTest, AnthropicBodyInAndOutOfTheLoftMode)
{
    const ChatModel m = model(IntelligenceProvider::sayloft(), IntelligenceProvider::anthropic());
    const std::vector<ChatExample> examples{{"a", "b"}};

    models.loft = false;
    auto body = chat.makeAnthropicBody(m, "Prompt", examples, "text");
    auto json = toJSON(body);
    // The fields shared with the OpenAI body come first, followed by the two that this format
    // adds. The prompt travels in "system" and not as a message.
    EXPECT_EQ(keysOf(json), (std::vector<std::string>{"model", "messages", "stream", "system", "max_tokens"}));
    EXPECT_EQ(json["system"], "Prompt");
    EXPECT_EQ(json["max_tokens"], 2048);
    EXPECT_EQ(body.messages,
              (std::vector<ChatMessage>{
                  {"user", "a", std::nullopt}, {"assistant", "b", std::nullopt}, {"user", "text", std::nullopt}}));
    EXPECT_EQ(toJSON(chat.makeAnthropicBody(m, "", {}, "t"))["system"], "") << "present even when empty";

    // The client already exists when the flag changes, so the mode has to be read when the body is
    // made.
    models.loft = true;
    body = chat.makeAnthropicBody(m, "Prompt with message", examples, "text");
    json = toJSON(body);
    EXPECT_FALSE(json.contains("system"));
    EXPECT_EQ(json["max_tokens"], 2048);
    // In this mode the prompt takes the place of the text as the last user message and there is no
    // system field. The three messages are the example's "a" and "b" and then the prompt; "text"
    // gets no message of its own.
    EXPECT_EQ(body.messages.back(), (ChatMessage{"user", "Prompt with message", std::nullopt}));
    EXPECT_EQ(body.messages.size(), 3u);
}

TEST_F(CloudChatTest, RequestsAreRoutedAndAuthenticatedByProvider)
{
    // Lists headers that must be there with an exact value and headers that must be missing. The
    // second list matters as much as the first, because it shows that a key is not sent to a
    // service it wasn't meant for.
    struct Case {
        const char* name;
        ChatModel model;
        QString url;
        std::vector<std::pair<const char*, QByteArray>> present;
        std::vector<const char*> absent;
    };
    IntelligenceProvider ollama = IntelligenceProvider::ollama();
    // Two rows carry a key that must not be used: Ollama is called without any authentication, and
    // the makers' service gets its own headers but not the user's key. A model without a
    // completion path still gives a well-formed address, ending in "/not-found".
    const Case cases[] = {
        {"openai bearer",
         model(IntelligenceProvider::openai(), IntelligenceProvider::openai(), QString("sk-1")),
         "https://api.openai.com/v1/chat/completions",
         {{"Authorization", "Bearer sk-1"}},
         {"x-api-key", "X-License"}},
        {"groq bearer",
         model(IntelligenceProvider::groq(), IntelligenceProvider::groq(), QString("gsk-1"),
               QString("/openai/v1/chat/completions")),
         "https://api.groq.com/openai/v1/chat/completions",
         {{"Authorization", "Bearer gsk-1"}},
         {"x-api-key"}},
        {"anthropic key",
         model(IntelligenceProvider::anthropic(), IntelligenceProvider::anthropic(), QString("ak"),
               QString("/v1/messages")),
         "https://api.anthropic.com/v1/messages",
         {{"x-api-key", "ak"}, {"anthropic-version", "2023-06-01"}},
         {"Authorization"}},
        {"ollama plain http without auth",
         model(ollama, ollama, QString("ignored")),
         "http://127.0.0.1:11434/v1/chat/completions",
         {},
         {"Authorization", "x-api-key", "X-License"}},
        {"makers' service only its own headers",
         model(IntelligenceProvider::sayloft(), IntelligenceProvider::anthropic(), QString("user-key"),
               QString("/anthropic/v1/messages")),
         "https://api.sayloft.app/anthropic/v1/messages",
         {{"X-License", "lic"}},
         {"Authorization", "x-api-key"}},
        {"no completion path",
         model(IntelligenceProvider::openai(), IntelligenceProvider::openai(), {}, std::nullopt),
         "https://api.openai.com/not-found",
         {},
         {"Authorization"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The request is built and inspected but not sent, so the real host names in the table are
        // not contacted.
        const QNetworkRequest request = chat.makeRequest(c.model);
        EXPECT_EQ(request.url().toString(), c.url);
        EXPECT_EQ(request.header(QNetworkRequest::ContentTypeHeader).toString(), "application/json");
        for (const auto& [name, value] : c.present)
            EXPECT_EQ(headerOf(request, name), value) << name;
        for (const char* name : c.absent)
            EXPECT_FALSE(request.hasRawHeader(name)) << name;
    }
    const QNetworkRequest service
        = chat.makeRequest(model(IntelligenceProvider::sayloft(), IntelligenceProvider::openai()));
    // The signature covers the identifier and the account key "lic" that the fixture stored. The
    // identifier is read back from the request because it depends on the machine.
    EXPECT_EQ(service.rawHeader("X-Signature"),
              ServiceAccount::signRequestBody(service.rawHeader("X-ID") + "lic").toLatin1());
}

TEST(CloudServerSentEvents, EverySplitOffsetGivesTheSamePayloads)
{
    for (const QByteArray* stream : {&openAIStream, &anthropicStream}) {
        // The stream fed in one go gives the payloads that all the splits are compared with.
        // finish() has to be called too, because the buffer may still hold a last line.
        ServerSentEventBuffer whole;
        auto expected = whole.feed(*stream);
        for (auto& p : whole.finish())
            expected.push_back(p);
        for (qsizetype a = 0; a <= stream->size(); ++a) {
            // Cuts the stream into three pieces at a and b. The first cut visits every offset, and
            // the second moves on from it in steps of 7 to limit the number of pairs: for a = 10,
            // b is 10, 17, 24 and so on. This puts cuts inside multi-byte characters, between CR
            // and LF and inside "data:". Where a equals b the middle piece is empty, which must
            // change nothing.
            for (qsizetype b = a; b <= stream->size(); b += 7) {
                ServerSentEventBuffer buffer;
                std::vector<QByteArray> got = buffer.feed(stream->left(a));
                for (auto& p : buffer.feed(stream->mid(a, b - a)))
                    got.push_back(p);
                for (auto& p : buffer.feed(stream->mid(b)))
                    got.push_back(p);
                for (auto& p : buffer.finish())
                    got.push_back(p);
                ASSERT_EQ(got, expected) << "split at " << a << " and " << b;
            }
        }
    }
    // A line counts as complete at its newline, so feeding this one returns nothing yet. finish()
    // then hands it out, which keeps the last event of a stream that ends without a newline.
    ServerSentEventBuffer last;
    EXPECT_TRUE(last.feed("data: {\"a\":1}").empty());
    EXPECT_EQ(last.finish(), (std::vector<QByteArray>{"{\"a\":1}"})) << "a last line without newline is kept";
    // The end marker of OpenAI streams is not JSON. It has to come back as null and not as a parse
    // failure, which would turn a finished answer into an error.
    EXPECT_TRUE(parseStreamPayload("[DONE]").is_null());
}

TEST_F(CloudChatTest, StreamSplitAtEveryByteOffsetAssemblesTheSameAnswer)
{
    struct Format {
        IntelligenceProvider provider;
        IntelligenceProvider format;
        const QByteArray* stream;
    };
    const Format formats[] = {
        {IntelligenceProvider::openai(), IntelligenceProvider::openai(), &openAIStream},
        {IntelligenceProvider::anthropic(), IntelligenceProvider::anthropic(), &anthropicStream},
    };
    for (const auto& f : formats) {
        models.model = model(at(f.provider), f.format, QString("k"));
        for (qsizetype offset = 0; offset <= f.stream->size(); ++offset) {
            server.setResponder([&](const RecordedRequest&) {
                ScriptedResponse response;
                response.contentType = "text/event-stream";
                // At offset 0 and at the full length one of the two pieces is empty, so an empty
                // piece must not be taken for the end of the answer.
                response.pieces = {f.stream->left(offset), f.stream->mid(offset)};
                response.delayMs = 1;
                return response;
            });
            const ChatRun result = run("Rewrite", "hello", false);
            ASSERT_TRUE(result.completed.has_value())
                << f.provider.id.toStdString() << " offset " << offset << ": "
                << (result.error ? result.error->message.toStdString() : "no end");
            ASSERT_EQ(*result.completed, expectedAnswer) << f.provider.id.toStdString() << " offset " << offset;
            ASSERT_FALSE(result.chunks.empty());
            // The last chunk must already hold the whole text, since a caller that shows the
            // chunks would otherwise lag behind the final answer.
            EXPECT_EQ(result.chunks.back().first, expectedAnswer);
        }
    }
    // The Anthropic format ran last, so this is one of its requests: the key is in "x-api-key" and
    // the prompt in "system". The path is still the OpenAI one because it comes from the model,
    // where the helper's default was left in place.
    const auto& request = server.requests().back();
    EXPECT_EQ(request.path, "/v1/chat/completions");
    EXPECT_EQ(request.header("x-api-key"), "k");
    const auto body = nlohmann::json::parse(request.body.toStdString());
    EXPECT_EQ(body["system"], "Rewrite");
    EXPECT_EQ(body["messages"].back()["content"], "hello");
}

TEST_F(CloudChatTest, TwoDeltasInOnePieceGiveOneChunk)
{
    models.model = model(at(IntelligenceProvider::openai()), IntelligenceProvider::openai(), QString("k"));
    server.setResponder([](const RecordedRequest&) {
        ScriptedResponse response;
        response.contentType = "text/event-stream";
        // Both events of the first piece end in a single newline, so a line is enough to deliver a
        // payload and no blank line is needed. "a" and "b" arrive together and are reported
        // together. The later piece has the number 7 as its content, which is expected as the text
        // "7".
        response.pieces = {"data: {\"choices\":[{\"delta\":{\"content\":\"a\"}}]}\n"
                           "data: {\"choices\":[{\"delta\":{\"content\":\"b\"}}]}\n",
                           "data: {\"choices\":[{\"delta\":{\"content\":7}}]}\n"};
        response.delayMs = 20;
        return response;
    });
    const ChatRun result = run();
    ASSERT_TRUE(result.completed.has_value());
    EXPECT_EQ(*result.completed, "ab7");
    ASSERT_GE(result.chunks.size(), 2u);
    // One call for the first piece, with "ab" both as the whole text and as the new part. Two
    // calls would have given "a" first and then "ab" with "b" as the new part.
    EXPECT_EQ(result.chunks[0], (std::pair<QString, QString>{"ab", "ab"}));
}

TEST_F(CloudChatTest, ErrorAnswersOfEveryProviderFailAndNothingIsPasted)
{
    // The expected message begins with the name of the provider, not of the format: the makers'
    // service row uses the OpenAI format and is still reported under its own name.
    struct Case {
        const char* name;
        IntelligenceProvider provider;
        IntelligenceProvider format;
        int status;
        QByteArray body;
        QString message;
    };
    // The rows cover the shapes an error can take: an object with a message, spread over several
    // lines or on one, a bare string under "error", and plain text that is not JSON. The last two
    // rows arrive with status 200, so the status alone can't decide. An error object without a
    // message leaves nothing after the prefix.
    const Case cases[] = {
        {"openai 401", IntelligenceProvider::openai(), IntelligenceProvider::openai(), 401,
         "{\n    \"error\": {\n        \"message\": \"Incorrect API key provided\",\n        \"type\": "
         "\"invalid_request_error\"\n    }\n}\n",
         "Error received from OpenAI API: Incorrect API key provided"},
        {"anthropic 401", IntelligenceProvider::anthropic(), IntelligenceProvider::anthropic(), 401,
         R"({"type":"error","error":{"type":"authentication_error","message":"invalid x-api-key"}})",
         "Error received from Anthropic API: invalid x-api-key"},
        {"groq 401", IntelligenceProvider::groq(), IntelligenceProvider::groq(), 401,
         R"({"error":{"message":"Invalid API Key"}})", "Error received from Groq API: Invalid API Key"},
        {"makers' service 401", IntelligenceProvider::sayloft(), IntelligenceProvider::openai(), 401,
         R"({"error":"license expired"})", "Error received from sayloft API: license expired"},
        {"ollama 404 plain", IntelligenceProvider::ollama(), IntelligenceProvider::ollama(), 404, "404 page not found",
         "Error received from Ollama API: 404 page not found"},
        {"error object with status 200", IntelligenceProvider::openai(), IntelligenceProvider::openai(), 200,
         R"({"error":{"code":"x"}})", "Error received from OpenAI API: "},
        {"error event inside a stream", IntelligenceProvider::anthropic(), IntelligenceProvider::anthropic(), 200,
         "event: content_block_delta\ndata: {\"type\":\"content_block_delta\",\"delta\":{\"text\":\"partial\"}}\n\n"
         "event: error\ndata: "
         "{\"type\":\"error\",\"error\":{\"type\":\"overloaded_error\",\"message\":\"Overloaded\"}}\n\n",
         "Error received from Anthropic API: Overloaded"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        models.model = model(at(c.provider), c.format, QString("bad"));
        server.setResponder([&](const RecordedRequest&) {
            ScriptedResponse response;
            response.status = c.status;
            // The rows with status 200 are labelled as event streams, so the error has to be found
            // in what looks like a normal answer.
            response.contentType = c.status == 200 ? "text/event-stream" : "application/json";
            response.pieces = {c.body};
            return response;
        });
        const ChatRun result = run();
        ASSERT_TRUE(result.error.has_value());
        // The run goes on listening for a moment after the error, so a completion that followed it
        // would be recorded and caught here.
        EXPECT_FALSE(result.completed.has_value()) << "no answer to paste";
        EXPECT_EQ(result.error->kind, ChatError::Kind::service);
        EXPECT_EQ(result.error->message, c.message);
        // Chunks that came before the failure are allowed, such as "partial" in the last row. The
        // body of the error must not be among them.
        for (const auto& chunk : result.chunks)
            EXPECT_FALSE(chunk.first.contains("error", Qt::CaseInsensitive)) << "error text streamed as an answer";
    }
    EXPECT_TRUE(alerts.shown.empty());
}

TEST_F(CloudChatTest, ConnectionFailureIsTypedAndNoModelFails)
{
    IntelligenceProvider provider = IntelligenceProvider::anthropic();
    // The host is replaced but the provider's name stays, so the message can still say which
    // service could not be reached.
    provider.host = "http://127.0.0.1:" + QString::number(unusedPort());
    models.model = model(provider, provider, QString("k"));
    ChatRun result = run();
    ASSERT_TRUE(result.error.has_value());
    EXPECT_EQ(result.error->kind, ChatError::Kind::connection);
    EXPECT_FALSE(result.completed.has_value());
    EXPECT_TRUE(result.error->message.startsWith("Could not connect to Anthropic API"));
    EXPECT_TRUE(alerts.shown.empty()) << "the caller tells the user, once";

    // A stream cut off mid-answer is a failure too, not a shorter answer.
    models.model = model(at(IntelligenceProvider::openai()), IntelligenceProvider::openai(), QString("k"));
    server.setResponder([](const RecordedRequest&) {
        ScriptedResponse response;
        response.contentType = "text/event-stream";
        response.pieces = {"data: {\"choices\":[{\"delta\":{\"content\":\"half\"}}]}\n"};
        // Announces far more bytes than the single piece holds, so the connection ends before the
        // body is complete. The text "half" has arrived by then and still must not be reported as
        // a finished answer.
        response.declaredLength = 4000;
        return response;
    });
    result = run();
    ASSERT_TRUE(result.error.has_value());
    EXPECT_EQ(result.error->kind, ChatError::Kind::connection);
    EXPECT_FALSE(result.completed.has_value());

    models.model.reset();
    // The truncated stream above already reached this server, so the count is compared with its
    // earlier value and not with zero.
    const std::size_t before = server.requests().size();
    result = run();
    ASSERT_TRUE(result.error.has_value());
    EXPECT_EQ(result.error->kind, ChatError::Kind::noModel);
    EXPECT_EQ(result.error->message, "No active mode language model");
    EXPECT_EQ(server.requests().size(), before);
}

// A dictation's rewrite names its own model and mode: neither the active mode's model nor its
// Loft Mode flag, which may have changed since the dictation started.
TEST_F(CloudChatTest, TheGivenModelAndModeAreUsedNotTheActiveOnes)
{
    // The active model differs from the given one in provider, format and key, and it does not
    // point at the local server. If it were used, the request would not arrive there with the key
    // "given".
    models.model = model(IntelligenceProvider::openai(), IntelligenceProvider::openai(), QString("other"));
    models.loft = true;
    server.setResponder([&](const RecordedRequest&) {
        ScriptedResponse response;
        response.contentType = "text/event-stream";
        response.pieces = {anthropicStream};
        return response;
    });
    ChatRun result;
    // This form of the call takes the model and the Loft Mode flag as arguments. The flag is false
    // here while the active one is true, so the system text below shows which of the two was used.
    chat.complete(
        model(at(IntelligenceProvider::anthropic()), IntelligenceProvider::anthropic(), QString("given")), false,
        "Rewrite", {}, "hello", [](const QString&, const QString&) {},
        [&](const QString& answer) { result.completed = answer; },
        [&](const ChatError& error) { result.error = error; });
    ASSERT_TRUE(waitFor([&] { return result.ended(); }));
    ASSERT_TRUE(result.completed.has_value()) << (result.error ? result.error->message.toStdString() : "");
    EXPECT_EQ(*result.completed, expectedAnswer);
    ASSERT_EQ(server.requests().size(), 1u);
    const auto& request = server.requests().back();
    EXPECT_EQ(request.header("x-api-key"), "given");
    const auto body = nlohmann::json::parse(request.body.toStdString());
    EXPECT_EQ(body["system"], "Rewrite") << "out of the Loft Mode the prompt is the system text";
    EXPECT_EQ(body["messages"].back()["content"], "hello");
}

// A built-in model served through the makers' service needs the account key: without one
// the rewrite fails at once with the message that says so, and nothing is sent. A key that
// the keychain answers late is waited for.
TEST(CloudChatAccount, MakersServiceChatWaitsForTheAccountKeyAndSendsNothingWithoutOne)
{
    for (const bool stored : {false, true}) {
        SCOPED_TRACE(stored ? "key answered late" : "no key stored");
        resetUserDefaults();
        FakeHttpServer server;
        // The server would answer "Done." in both rounds, so a request sent without a key would
        // end in a completion and fail the test.
        server.setResponder([](const RecordedRequest&) { return openAIChatStream("Done."); });
        MemoryKeychain keychain;
        if (stored)
            keychain.setStoredSecret(ServiceAccount::keychainService, ServiceAccount::keychainAccount, "lic");
        ServiceAccount account{keychain};
        FakeModels models;
        CloudState chat{models, account};
        account.loadAccountKey(); // still unanswered when the request is made
        IntelligenceProvider service = IntelligenceProvider::sayloft();
        service.host = server.baseAddress();
        ChatRun result;
        // The model has no key of its own. What counts for this provider is the account key, which
        // is still on its way when the call is made.
        chat.complete(
            model(service, IntelligenceProvider::openai()), false, "Rewrite", {}, "hello",
            [&](const QString& all, const QString& delta) {
                result.chunks.push_back({all, delta});
            },
            [&](const QString& answer) { result.completed = answer; },
            [&](const ChatError& error) { result.error = error; });
        ASSERT_TRUE(waitFor([&] { return result.ended(); }));
        if (stored) {
            ASSERT_TRUE(result.completed.has_value());
            ASSERT_EQ(server.requests().size(), 1);
            EXPECT_EQ(server.requests().front().header("X-License"), "lic");
            continue;
        }
        ASSERT_TRUE(result.error.has_value());
        EXPECT_EQ(result.error->kind, ChatError::Kind::noAccountKey);
        // The chat error uses the account's own text, so the user reads the same explanation
        // whichever part noticed the missing key.
        EXPECT_EQ(result.error->message, ServiceAccount::missingAccountKeyMessage());
        // The error arrives without any network traffic, so a short wait is needed before an empty
        // request list proves that nothing was sent.
        spin(std::chrono::milliseconds(20));
        EXPECT_TRUE(server.requests().empty());
    }
}
