// The live transcription socket against a WebSocket server on 127.0.0.1: the session
// address, buffers queued before the handshake, interim and final messages, and closing.
#include "CloudFakeServer.h"
#include "engines/WebSocketManager.h"
#include "settings/UserDefaults.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <thread>

using namespace testsupport;

namespace {

// Buffers lie 0.01 apart while samples inside one rise by at most 0.00159, so no two buffers share
// a value range. buffer(2), for example, runs from 0.02 to 0.02159.
std::vector<float> buffer(int index)
{
    // Distinct content per buffer, so order is visible on the wire.
    std::vector<float> samples(160);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = float(index) / 100.0f + float(i) / 100000.0f;
    return samples;
}

struct Received {
    QString transcript;
    std::vector<Segment> segments;
    bool isFinal;
};

// The host setting must be in place before a test calls connect(), which is why SetUp() writes it
// right after the reset. The server is declared before the manager and so is destroyed after it.
class CloudLiveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetUserDefaults();
        UserDefaults::current().setValue(SettingsKey::deepgramHost, server.host());
        manager.setUpdateHandler([this](const QString& t, const std::vector<Segment>& s, bool f) {
            received.push_back({t, s, f});
        });
    }
    FakeLiveServer server;
    WebSocketManager manager;
    std::vector<Received> received;
};

} // namespace

TEST(CloudLiveAddress, QueryInFixedOrderWithEncodedKeywords)
{
    resetUserDefaults();
    // The whole string is compared, so parameter order counts too. An unencoded "&" in "rock &
    // roll" would split the keyword into two parameters. In the second address, two channels add
    // multichannel=true and the empty keyword list adds nothing.
    EXPECT_EQ(
        WebSocketManager::sessionAddress("en", {"alpha", "rock & roll"}, false, 1),
        "wss://api.deepgram.com/v1/listen?encoding=linear16&diarize=false&sample_rate=16000&channels=1"
        "&smart_format=true&interim_results=true&model=nova-2&language=en&keywords=alpha&keywords=rock%20%26%20roll");
    EXPECT_EQ(WebSocketManager::sessionAddress("de", {}, true, 2),
              "wss://api.deepgram.com/v1/listen?encoding=linear16&diarize=true&sample_rate=16000&channels=2"
              "&multichannel=true&smart_format=true&interim_results=true&model=nova-2&language=de");
}

TEST(CloudLiveAddress, BufferConversionMatchesTheWavRule)
{
    const std::vector<float> samples{0.5f, -1.0f, 2.0f, -2.0f};
    auto data = WebSocketManager::bufferToData(samples);
    ASSERT_TRUE(data.has_value());
    // Samples are scaled by 32767 and written as little-endian 16-bit values: 0.5 gives 16383, or
    // 3fff, sent as ff 3f. Values out of range are clamped, 2.0 to 32767 and -2.0 to -32768,
    // whereas -1.0 gives -32767.
    EXPECT_EQ(*data,
              QByteArray::fromHex("ff3f"
                                  "0180"
                                  "ff7f"
                                  "0080"));
    EXPECT_FALSE(WebSocketManager::bufferToData({}).has_value()) << "an empty message would end the stream";
}

TEST_F(CloudLiveTest, HandshakeCarriesTokenAndKeywordsArriveWhole)
{
    manager.connect("short-key", "en", {"rock & roll", "a+b"}, false, 0, 1);
    ASSERT_TRUE(waitFor([&] { return manager.isConnected(); }));
    ASSERT_EQ(server.sessions().size(), 1u);
    const auto& session = server.sessions()[0];
    EXPECT_EQ(session.authorization, "Token short-key");
    const QUrlQuery query(QString::fromUtf8(session.requestTarget.mid(session.requestTarget.indexOf('?') + 1)));
    // Full decoding turns %26 back into "&", so each keyword must come back as one item. QUrlQuery
    // does not read "+" as a space, so "a+b" has to survive unchanged.
    EXPECT_EQ(query.allQueryItemValues("keywords", QUrl::FullyDecoded), (QStringList{"rock & roll", "a+b"}));
    EXPECT_EQ(query.queryItemValue("diarize"), "false");
    EXPECT_EQ(query.queryItemValue("channels"), "1");
    EXPECT_FALSE(query.hasQueryItem("multichannel"));
}

TEST_F(CloudLiveTest, DelayedHandshakeSendsEveryBufferOnceInOrderAndNothingAfterClose)
{
    // Pausing has to come before connect(), otherwise the handshake could finish before the
    // buffers are queued.
    server.pauseHandshakes();
    manager.connect("k", "en", {}, false, 0, 1);
    // Capture-thread buffers before the socket is up.
    std::thread early([&] {
        for (int i = 0; i < 5; ++i)
            manager.send(buffer(i));
    });
    // Joining before going on fixes the order: buffers 0 to 4 are handed over before anything else
    // happens.
    early.join();
    spin(std::chrono::milliseconds(100));
    EXPECT_EQ(manager.backlogSize(), 5);
    EXPECT_FALSE(manager.isConnected());

    server.resumeHandshakes();
    ASSERT_TRUE(waitFor([&] { return manager.isConnected(); }));
    ASSERT_TRUE(waitFor([&] { return !server.sessions().empty() && server.sessions()[0].binary.size() == 5; }))
        << "flushed when the connection comes up, without waiting for another buffer";
    std::thread late([&] {
        for (int i = 5; i < 8; ++i)
            manager.send(buffer(i));
    });
    // The late thread must be done before closeSession(), as buffers 5 to 7 belong to the session
    // and 8 to 10 do not.
    late.join();
    manager.closeSession();
    for (int i = 8; i < 11; ++i)
        manager.send(buffer(i));
    ASSERT_TRUE(waitFor([&] { return server.sessions()[0].closeStreamReceived; }));
    // Leaves time for a stray buffer to arrive after CloseStream; without the wait, the checks
    // below could pass too early.
    spin(std::chrono::milliseconds(100));

    const auto& session = server.sessions()[0];
    // Five queued buffers plus three live ones; the three sent after closeSession() must not show
    // up.
    ASSERT_EQ(session.binary.size(), 8u);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(session.binary[std::size_t(i)], *WebSocketManager::bufferToData(buffer(i))) << "buffer " << i;
    EXPECT_TRUE(session.binaryAfterClose.empty());
    ASSERT_FALSE(session.text.empty());
    EXPECT_EQ(session.text.back(), R"({"type":"CloseStream"})");
}

TEST_F(CloudLiveTest, CloseBeforeTheHandshakeDiscardsQueuedAudio)
{
    server.pauseHandshakes();
    manager.connect("k", "en", {}, false, 0, 1);
    for (int i = 0; i < 3; ++i)
        manager.send(buffer(i));
    bool finished = false;
    manager.closeSession([&] { finished = true; });
    // Checked with no event loop turn in between, so closeSession() itself has to empty the queue.
    EXPECT_EQ(manager.backlogSize(), 0);
    server.resumeHandshakes();
    spin(std::chrono::milliseconds(200));
    // The completion callback must run even though the session was closed before it was ever
    // connected.
    EXPECT_TRUE(finished);
    // Also holds when the server has recorded no session at all, since the client may give up
    // before the handshake.
    for (const auto& session : server.sessions())
        EXPECT_TRUE(session.binary.empty());
}

TEST_F(CloudLiveTest, ScriptedMessagesGiveTextAndSpeakerLabels)
{
    manager.connect("k", "en", {}, true, 1, 1);
    // Both ends must be ready: broadcast() reaches only clients the server has already accepted,
    // and a message sent earlier would be lost.
    ASSERT_TRUE(waitFor([&] { return manager.isConnected() && server.connectedCount() == 1; }));
    server.broadcast(R"({"type":"Results","is_final":false,"channel":{"alternatives":[{"transcript":"héllo wor",
        "words":[{"word":"héllo","start":0.1,"end":0.4,"confidence":0.8,"speaker":2,"punctuated_word":"Héllo"},
                 {"word":"wor","start":0.5,"end":0.7,"confidence":0.5,"punctuated_word":"wor"}]}]}})");
    server.broadcast("not json");
    server.broadcast(R"({"type":"Metadata","channel":{"alternatives":[]}})");
    server.broadcast(
        R"({"type":"Results","is_final":true,"channel":{"alternatives":[{"transcript":"Héllo world.","words":[]}]}})");
    ASSERT_TRUE(waitFor([&] { return received.size() == 2; }));
    // Gives an unwanted third update time to arrive before the count is checked again.
    spin(std::chrono::milliseconds(50));
    ASSERT_EQ(received.size(), 2u) << "messages without JSON or alternatives are dropped";

    EXPECT_EQ(received[0].transcript, QString::fromUtf8("héllo wor"));
    EXPECT_FALSE(received[0].isFinal);
    ASSERT_EQ(received[0].segments.size(), 2u);
    // The speaker is the service's number plus the session offset, 2 + 1 = 3, and the text comes
    // from punctuated_word, hence the capital letter.
    EXPECT_EQ(received[0].segments[0], (Segment{QString::fromUtf8("Héllo"), 0.1f, 0.4f, 0.8f, 3}));
    EXPECT_EQ(received[0].segments[1], (Segment{"wor", 0.5f, 0.7f, 0.5f, 1})) << "no speaker: the offset";
    EXPECT_EQ(received[1].transcript, QString::fromUtf8("Héllo world."));
    EXPECT_TRUE(received[1].isFinal);
    EXPECT_TRUE(received[1].segments.empty());

    // The microphone session: offset 0, a word without speaker is speaker 0.
    auto update = WebSocketManager::parseMessage(
        R"({"channel":{"alternatives":[{"transcript":"a","words":[{"punctuated_word":"A"}]}]}})", 0);
    ASSERT_TRUE(update.has_value());
    // Missing start, end and confidence fall back to 0, and a missing is_final counts as interim.
    EXPECT_EQ(update->segments[0], (Segment{"A", 0, 0, 0.0f, 0}));
    EXPECT_FALSE(update->isFinal);
}

TEST_F(CloudLiveTest, ClosingWaitsBoundedForTheFinalResults)
{
    const QString final = R"({"is_final":true,"channel":{"alternatives":[{"transcript":"last words","words":[]}]}})";
    server.setFinalMessages({final}, true);
    manager.connect("k", "en", {}, false, 0, 1);
    ASSERT_TRUE(waitFor([&] { return manager.isConnected(); }));
    manager.send(buffer(0));
    bool finished = false;
    std::size_t seenAtFinish = 0;
    manager.closeSession([&] {
        finished = true;
        // Counting inside the callback proves the order; a count taken after the wait could
        // include a result that came too late.
        seenAtFinish = received.size();
    });
    ASSERT_TRUE(waitFor([&] { return finished; }));
    EXPECT_EQ(seenAtFinish, 1u) << "the final result arrived before the session ended";
    EXPECT_EQ(received.back().transcript, "last words");

    // A service that never closes: the wait ends at the stored time-out.
    UserDefaults::current().setValue(SettingsKey::liveFinalResultsTimeout, 0.3);
    // The server now neither answers nor closes, so only the time-out can end the session. The
    // same manager is connected again, which also covers reuse after a finished session.
    server.setFinalMessages({}, false);
    manager.connect("k", "en", {}, false, 0, 1);
    ASSERT_TRUE(waitFor([&] { return manager.isConnected(); }));
    finished = false;
    manager.closeSession([&] { finished = true; });
    spin(std::chrono::milliseconds(100));
    // 100 ms is well below the 0.3 s time-out, so finishing here would mean that the manager did
    // not wait. The 3 s limit below leaves room for a slow machine.
    EXPECT_FALSE(finished);
    EXPECT_TRUE(waitFor([&] { return finished; }, std::chrono::seconds(3)));
}

TEST(CloudLiveErrors, RefusedHandshakeIsReported)
{
    resetUserDefaults();
    FakeHttpServer http;
    // A plain HTTP answer takes the place of the protocol switch, so the WebSocket handshake fails
    // and the manager has to report it through errorOccurred.
    http.respondWith(401, R"({"err_code":"INVALID_AUTH"})");
    UserDefaults::current().setValue(SettingsKey::deepgramHost, http.baseAddress());
    WebSocketManager manager;
    QString error;
    QObject::connect(&manager, &WebSocketManager::errorOccurred, [&](const QString& m) { error = m; });
    manager.connect("bad", "en", {}, false, 0, 1);
    manager.send(buffer(0));
    ASSERT_TRUE(waitFor([&] { return !error.isEmpty(); }));
    EXPECT_FALSE(manager.isConnected());
}
