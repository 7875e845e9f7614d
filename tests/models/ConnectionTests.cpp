/*
 * Runs the connection tester against four local fake servers, one for each provider, and checks
 * both its verdict and the requests it sends. The fixture points the host settings at these
 * servers before a test starts and resets them afterwards. Tests set up routes, call run, and then
 * read the recorded requests. A test may change a host setting in between, and the next run must
 * use the new value.
 */
#include "FakeHttpServer.h"
#include "ModelTestSupport.h"
#include "models/ConnectionTester.h"
#include "settings/UserDefaults.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

class ConnectionTests : public ::testing::Test {
protected:
    void SetUp() override
    {
        testsupport::resetUserDefaults();
        UserDefaults& d = UserDefaults::current();
        d.setValue(SettingsKey::openAIHost, openai.baseURL());
        d.setValue(SettingsKey::groqHost, groq.baseURL());
        d.setValue(SettingsKey::anthropicHost, anthropic.baseURL());
        d.setValue(SettingsKey::ollamaHost, ollama.baseURL());
    }
    void TearDown() override { testsupport::resetUserDefaults(); }

    // Turns the callback into a return value by waiting until it has been called. No answer within
    // ten seconds gives an empty optional, which equals neither true nor false, so a hang fails
    // either expectation.
    std::optional<bool> run(const QString& provider, const QString& key)
    {
        std::optional<bool> passed;
        tester.testConnection(provider, key, [&](bool ok) { passed = ok; });
        testsupport::waitFor([&] { return passed.has_value(); }, 10s);
        return passed;
    }

    FakeHttpServer openai, groq, anthropic, ollama;
    ConnectionTester tester;
};

} // namespace

TEST_F(ConnectionTests, PassesOnlyOnStatus200)
{
    // 201 and 204 are successes in HTTP too, but must fail here: a check for the whole 2xx range
    // would break this test.
    for (int status : {200, 201, 204, 401, 403, 500}) {
        openai.route("GET", "/v1/models", {status, {}, "{}"});
        groq.route("GET", "/openai/v1/models", {status, {}, "{}"});
        anthropic.route("POST", "/v1/messages", {status, {}, "{}"});
        ollama.route("GET", "/api/tags", {status, {}, R"({"models":[]})"});
        for (const char* provider : {"openai", "groq", "anthropic", "ollama"})
            EXPECT_EQ(run(provider, "key"), status == 200) << provider << " " << status;
    }
}

TEST_F(ConnectionTests, RequestsCarryTheKeyAsTyped)
{
    // The answers carry no body, so a pass must rest on the status alone.
    openai.route("GET", "/v1/models", {200});
    groq.route("GET", "/openai/v1/models", {200});
    anthropic.route("POST", "/v1/messages", {200});
    ollama.route("GET", "/api/tags", {200});
    // These stop the test on failure, because last() below needs a recorded request.
    ASSERT_EQ(run("openai", " sk-1 "), true);
    ASSERT_EQ(run("groq", ""), true);
    ASSERT_EQ(run("anthropic", "ant-key"), true);
    ASSERT_EQ(run("ollama", "ignored"), true);

    // The key's leading space follows the one after "Bearer", which makes two. The spaces at the
    // end don't appear in the received value, which is also why an empty key leaves just "Bearer".
    EXPECT_EQ(openai.requests().last().headers.value("authorization"), QByteArray("Bearer  sk-1"));
    EXPECT_EQ(groq.requests().last().headers.value("authorization"), QByteArray("Bearer"));
    EXPECT_FALSE(ollama.requests().last().headers.contains("authorization"));
    const auto& post = anthropic.requests().last();
    EXPECT_EQ(post.headers.value("x-api-key"), QByteArray("ant-key"));
    EXPECT_EQ(post.headers.value("anthropic-version"), QByteArray("2023-06-01"));
    EXPECT_EQ(post.headers.value("content-type"), QByteArray("application/json"));
    const QJsonObject body = QJsonDocument::fromJson(post.body).object();
    EXPECT_EQ(body.value("model").toString(), QStringLiteral("claude-3-haiku-20240307"));
    EXPECT_EQ(body.value("max_tokens").toInt(), 1);
    EXPECT_EQ(body.value("messages").toArray(), (QJsonArray{QJsonObject{{"role", "user"}, {"content", "Test"}}}));
}

TEST_F(ConnectionTests, UnknownProviderAndUnreachableHostFail)
{
    EXPECT_EQ(run("deepgram", "k"), false);
    // An unknown provider must fail without sending a request to any of the servers.
    for (const FakeHttpServer* s : {&openai, &groq, &anthropic, &ollama})
        EXPECT_TRUE(s->requests().isEmpty());
    quint16 closedPort;
    {
        // Port 0 lets the system pick a free port. The probe closes at the end of this block, so
        // nothing listens there when the tester connects.
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        closedPort = probe.serverPort();
    }
    UserDefaults::current().setValue(SettingsKey::openAIHost, QStringLiteral("http://127.0.0.1:%1").arg(closedPort));
    EXPECT_EQ(run("openai", "k"), false);
}

// An Ollama host without a scheme, as the setting holds it, is reached over http.
TEST_F(ConnectionTests, AnOllamaHostWithoutASchemeIsReachedOverHttp)
{
    ollama.route("GET", "/api/tags", {200, {}, R"({"models":[{"name":"llama3"}]})"});
    UserDefaults::current().setValue(SettingsKey::ollamaHost, QStringLiteral("127.0.0.1:%1").arg(ollama.port()));
    EXPECT_EQ(run("ollama", ""), true);
    // Exactly one request shows that the address was completed before sending, with no failed
    // first try reaching the server.
    EXPECT_EQ(ollama.count("GET", "/api/tags"), 1);
}
