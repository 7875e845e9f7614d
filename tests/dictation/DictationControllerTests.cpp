// The dictation controller over the real model and mode managers, the real language-model
// engines (llama.cpp, and cloud chat against a fake peer on 127.0.0.1), and fakes of the
// desktop: keys the keychain answers late, the speaker stream's load, a mode switched while
// recording, a local language model that cannot be loaded.
#include "../app/AppFakes.h"
#include "../engines/CloudFakeServer.h"
#include "dictation/LanguageModelEngines.h"
#include "dictation/WhisperState.h"
#include "engines/CloudState.h"
#include "engines/LlamaState.h"
#include "engines/ServiceAccount.h"
#include "platform/keychain/MemoryKeychain.h"
#include "settings/UserDefaults.h"
#include "support/TestSupport.h"

#include <QThread>
#include <gtest/gtest.h>

using testsupport::waitFor;
using S = RecordingState;

namespace {

// A speaker stream whose two models take as long to load as the test says.
struct SlowStreamDiarizer : DiarizationPort {
    std::shared_ptr<FakeLiveStream> live = std::make_shared<FakeLiveStream>();
    QThread* mainThread = QThread::currentThread();
    std::atomic<bool> loadedOnMainThread{false};
    std::atomic<bool> release{false};
    std::atomic<int> made{0};
    QList<SpeakerTurn> diarize(std::span<const float>) override { return {}; }
    std::shared_ptr<LiveDiarizationPort> makeLiveStream() override
    {
        if (QThread::currentThread() == mainThread) {
            loadedOnMainThread = true; // waiting here would stop the test itself
        } else {
            for (int i = 0; i < 5000 && !release; ++i)
                QThread::msleep(1);
        }
        ++made;
        return live;
    }
};

// The recognition boundary over the real account holder, as the application binds it.
struct AccountCloud : FakeCloud {
    explicit AccountCloud(ServiceAccount& holder)
        : account(holder)
    {
    }
    void shortlivedKey(std::function<void(Result<QString, QString>)> done) override
    {
        account.getDeepgramShortlivedKey([done](const Result<QString, DeepgramError>& key) {
            done(key.ok() ? Result<QString, QString>::success(key.value())
                          : Result<QString, QString>::failure(key.error().description()));
        });
    }
    ServiceAccount& account;
};

// The chat client's own idea of the active mode: every dictation names its model.
struct NoActiveChatModel : ChatModelSource {
    std::optional<ChatModel> activeLanguageModel() const override { return std::nullopt; }
    bool isLoftModeActive() const override { return false; }
};

} // namespace

class DictationController : public ::testing::Test {
protected:
    void SetUp() override
    {
        testsupport::resetUserDefaults();
        UserDefaults::current().setValue(SettingsKey::appFolderDirectory, tmp.filePath("app"));
        UserDefaults::current().setValue(SettingsKey::openAIHost, server.baseAddress());
        UserDefaults::current().setValue(SettingsKey::sayloftServiceHost, server.baseAddress());
        vocabulary.load();
        managers = std::make_unique<TestManagers>();
        recorder.recordingsRoot = tmp.filePath("recordings");
        server.setResponder([](const RecordedRequest&) { return openAIChatStream("Rewritten."); });
    }

    void makeController(std::shared_ptr<DiarizationPort> diarizer = {})
    {
        WhisperState::Ports ports
            = dictationPorts(recorder, recognizer, *cloudPort, *managers, vocabulary, context, insertion, &engines);
        ports.microphoneSocket = &micSocket;
        ports.diarizer = [diarizer] { return diarizer; };
        state = std::make_unique<WhisperState>(ports);
        state->liveSpeakers().intervalMs = 20;
        QObject::connect(state.get(), &WhisperState::dictationEnded, &observer,
                         [this](const DictationEnd& end) { ends.push_back(end); });
        QObject::connect(state.get(), &WhisperState::alertRequested, &observer,
                         [this](const QString& title, const QString&) { alerts << title; });
        ASSERT_TRUE(waitFor([&] { return state->currentState() == S::Ready; }));
    }

    void startRecording()
    {
        state->startRecording([](std::optional<QString>) {});
        ASSERT_TRUE(waitFor([&] { return state->currentState() == S::Recording; }));
    }
    // Stops the recording; true once the dictation ended.
    bool stopAndWait()
    {
        state->stopRecording();
        return waitFor([&] { return !ends.empty(); });
    }

    // A custom OpenAI-compatible chat model, as the settings store it: the file with an
    // empty key, the key (when there is one) in the keychain, which answers only after
    // readDelayMs, as at a cold start.
    void addChatModelReadLate(const std::optional<QString>& key, int readDelayMs)
    {
        const ModelConfiguration configuration{"custom-chat", "My Chat", "openai", "gpt-4o-mini", {}};
        QDir().mkpath(managers->models.modelConfigurationFolderPath());
        QFile file(QDir(managers->models.modelConfigurationFolderPath()).filePath("custom-chat.json"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::fromStdString(configuration.toJSON().dump()));
        file.close();
        if (key)
            managers->keychain.setSecret("custom-chat", *key);
        managers->keychain.readDelayMs = readDelayMs;
        managers->models.loadCustomModels();
        managers->edit([](Mode& m) {
            m.languageModelEnabled = true;
            m.languageModelID = "custom-chat";
        });
    }

    testsupport::TempFolder tmp;
    FakeHttpServer server;
    FakeRecorder recorder;
    FakeRecognizer recognizer;
    FakeCloud cloud;
    CloudRecognitionPort* cloudPort = &cloud;
    std::unique_ptr<TestManagers> managers;
    SettingsManager vocabulary;
    FakeContext context;
    FakeInsertion insertion;
    FakeLiveSocket micSocket;
    MemoryKeychain accountKeychain;
    ServiceAccount account{accountKeychain};
    NoActiveChatModel chatSource;
    CloudState chat{chatSource, account};
    LlamaState llama;
    LanguageModelEngines engines{llama, &chat};
    QObject observer;
    std::unique_ptr<WhisperState> state;
    std::vector<DictationEnd> ends;
    QStringList alerts;
};

// The plan is taken when the recording starts, before the keychain has answered: the
// rewrite waits for the key and sends it.
TEST_F(DictationController, FirstRewriteAfterAColdStartCarriesTheKeyTheKeychainAnsweredLate)
{
    addChatModelReadLate(QString("sk-late"), 700);
    makeController();
    startRecording();
    ASSERT_TRUE(state->plan().languageModel);
    ASSERT_TRUE(state->plan().languageModel->APIKey.value_or("").isEmpty()) << "the keychain answered early";
    ASSERT_TRUE(stopAndWait());
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests().front().path, "/v1/chat/completions");
    EXPECT_EQ(server.requests().front().header("Authorization"), "Bearer sk-late");
    EXPECT_TRUE(ends.front().complete);
    EXPECT_EQ(insertion.pasted, QStringList{"Rewritten."});
}

// A custom model with no key stored: the clear error, and no request at all.
TEST_F(DictationController, RewriteWithoutAStoredKeyFailsBeforeAnyRequest)
{
    addChatModelReadLate(std::nullopt, 200);
    makeController();
    startRecording();
    ASSERT_TRUE(stopAndWait());
    EXPECT_TRUE(server.requests().empty());
    EXPECT_FALSE(ends.front().complete);
    ASSERT_TRUE(ends.front().alert);
    EXPECT_EQ(ends.front().alert->message, "The language model My Chat has no API key");
    EXPECT_EQ(ends.front().alert->title, "Could not process the transcription");
    EXPECT_TRUE(insertion.pasted.isEmpty());
}

// The speaker stream's models load off the main thread; the recording goes on meanwhile,
// and the stream's first step gets everything recorded since the start.
TEST_F(DictationController, SpeakerStreamLoadsOffTheMainThreadAndGetsWhatWasRecordedMeanwhile)
{
    auto diarizer = std::make_shared<SlowStreamDiarizer>();
    managers->edit([](Mode& m) { m.realtimeOutput = true; }); // a local voice model: no live socket
    makeController(diarizer);
    startRecording();
    EXPECT_FALSE(diarizer->loadedOnMainThread);
    recorder.mic.insert(recorder.mic.end(), 8000, 0.2f); // recorded while the models load, after 1 s
    testsupport::spin(std::chrono::milliseconds(80));
    EXPECT_EQ(diarizer->live->calls, 0) << "no step before the stream is ready";
    diarizer->release = true;
    ASSERT_TRUE(waitFor([&] { return diarizer->live->calls > 0; }));
    EXPECT_EQ(diarizer->live->sizes.front(), 16000u + 8000u) << "the recording from its first sample";
    ASSERT_TRUE(stopAndWait());

    // A stream that is ready only after the stop is never stepped.
    ends.clear();
    diarizer->release = false;
    const int calls = diarizer->live->calls;
    startRecording();
    recorder.mic.insert(recorder.mic.end(), 8000, 0.2f);
    ASSERT_TRUE(stopAndWait());
    diarizer->release = true;
    ASSERT_TRUE(waitFor([&] { return diarizer->made == 2; }));
    testsupport::spin(std::chrono::milliseconds(80));
    EXPECT_EQ(diarizer->live->calls, calls);
}

// A mode switched to live Nova 2 while recording decides the transcription at the stop;
// the recording opened no live socket, so its speech goes to one Deepgram request.
TEST_F(DictationController, SwitchIntoALiveNova2ModeWhileRecordingFallsBackToOneBatchRequest)
{
    makeController();
    startRecording();
    managers->edit([](Mode& m) {
        m.voiceModelID = Model::deepgramNova2().id;
        m.realtimeOutput = true;
    });
    ASSERT_TRUE(stopAndWait());
    EXPECT_TRUE(ends.front().complete);
    EXPECT_EQ(state->plan().recognizer, RecognizerKind::deepgramBatch);
    EXPECT_EQ(micSocket.connects, 0);
    EXPECT_EQ(cloud.batches, 1);
    EXPECT_EQ(cloud.lastModel, "nova-2");
    EXPECT_EQ(insertion.pasted, QStringList{"from deepgram"});
    EXPECT_EQ(recognizer.transcriptions, 0);
}

// A mode made active while recording is the dictation's plan from then on; once the
// recording stopped, a mode made active does not change what the road works with, its
// voice model included.
TEST_F(DictationController, AModeChosenWhileRecordingIsThePlanAndTheStopKeepsIt)
{
    managers->setOnDisk(Model::small(), true);
    Mode other;
    other.key = "b-other";
    other.name = "Other";
    other.voiceModelID = Model::small().id;
    managers->add(other);
    const QString first = managers->active().key;
    makeController();
    startRecording();
    recorder.mic.insert(recorder.mic.end(), 16000, 0.2f);
    ASSERT_EQ(state->plan().mode.key, first);
    int plans = 0;
    QObject::connect(state.get(), &WhisperState::planChanged, &observer, [&] { ++plans; });
    managers->modes.setActiveMode("b-other", true);
    EXPECT_EQ(plans, 1);
    EXPECT_EQ(state->plan().mode.key, "b-other");
    EXPECT_EQ(state->plan().voiceModel->id, Model::small().id);

    // The stop takes its plan; the first mode comes back right after.
    QObject::connect(state.get(), &WhisperState::planChanged, &observer, [&] {
        if (managers->active().key != first)
            managers->modes.setActiveMode(first, true);
    });
    ASSERT_TRUE(stopAndWait());
    EXPECT_TRUE(ends.front().complete);
    EXPECT_EQ(managers->active().key, first);
    EXPECT_EQ(state->plan().mode.key, "b-other");
    EXPECT_EQ(state->voiceModels().loadedModel(), Model::small().id)
        << "the road readied another model than its plan's";
    EXPECT_EQ(recognizer.transcriptions, 1);
}

// A mode chosen while recording rewrites with its own local language model (llama.cpp on
// the generated model), though the start readied the first mode's, which has none.
TEST_F(DictationController, AModeChosenWhileRecordingRewritesWithItsOwnLocalLanguageModel)
{
    QFile::remove(Model::phi2().localPath());
    ASSERT_TRUE(QFile::copy(testsupport::testDataPath("tiny-random-llama.gguf"), Model::phi2().localPath()));
    Mode rewrite;
    rewrite.key = "b-rewrite";
    rewrite.name = "Rewrite";
    rewrite.voiceModelID = Model::tiny().id;
    rewrite.languageModelEnabled = true;
    rewrite.languageModelID = Model::phi2().id;
    managers->add(rewrite);
    makeController();
    bool prepared = false;
    state->prepareLanguageModel(managers->active(), [&] { prepared = true; });
    ASSERT_TRUE(waitFor([&] { return prepared; }));
    startRecording();
    recorder.mic.insert(recorder.mic.end(), 16000, 0.2f);
    managers->modes.setActiveMode("b-rewrite", true);
    state->stopRecording();
    ASSERT_TRUE(waitFor([&] { return !ends.empty(); }, std::chrono::seconds(60)));
    EXPECT_TRUE(ends.front().complete) << ends.front().errorText.toStdString();
    EXPECT_TRUE(alerts.isEmpty()) << alerts.join(", ").toStdString();
    const auto& record = state->activeRecordingMetadata();
    ASSERT_TRUE(record);
    EXPECT_TRUE(record->llmResult.has_value());
    QFile::remove(Model::phi2().localPath());
}

// A local language model whose context cannot be made (its file is no model): the user is
// told once when the dictation starts; the transcript is kept and nothing is inserted.
TEST_F(DictationController, LocalLanguageModelWhoseContextCannotBeMadeIsToldOnceAndInsertsNothing)
{
    QFile broken(Model::phi2().localPath());
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a language model");
    broken.close();
    managers->edit([](Mode& m) {
        m.languageModelEnabled = true;
        m.languageModelID = Model::phi2().id;
    });
    makeController();
    bool prepared = false;
    state->prepareLanguageModel(managers->active(), [&] { prepared = true; });
    ASSERT_TRUE(waitFor([&] { return prepared; }));
    EXPECT_EQ(alerts, QStringList{"Could not load Language model"});
    startRecording();
    ASSERT_TRUE(stopAndWait());
    EXPECT_FALSE(ends.front().complete);
    EXPECT_FALSE(ends.front().alert) << "told once, at the start";
    EXPECT_EQ(alerts.size(), 1);
    EXPECT_TRUE(insertion.pasted.isEmpty());
    const auto& record = state->activeRecordingMetadata();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->result, "hello world");
    const QString meta = QDir(*state->activeRecordingFolderPath()).filePath("meta.json");
    EXPECT_TRUE(waitFor([&] { return QFile::exists(meta); }));
}

// A built-in model served through the makers' service, and no account key stored: the
// dictation fails with the message that names the key and the way out, and nothing is sent.
TEST_F(DictationController, BuiltInServiceModelsWithoutAnAccountKeyFailWithTheMessageAndSendNothing)
{
    AccountCloud accountCloud{account};
    cloudPort = &accountCloud;
    account.loadAccountKey(); // nothing stored; the dictation may start before the answer
    makeController();
    struct Case {
        const char* name;
        std::function<void(Mode&)> mode;
    };
    const Case cases[] = {
        {"Nova 2", [](Mode& m) { m.voiceModelID = Model::deepgramNova2().id; }},
        {"live Nova 2",
         [](Mode& m) {
             m.voiceModelID = Model::deepgramNova2().id;
             m.realtimeOutput = true;
         }},
        {"a built-in language model",
         [](Mode& m) {
             m.voiceModelID = Model::tiny().id;
             m.realtimeOutput = false;
             m.languageModelEnabled = true;
             m.languageModelID = Model::gpt4oMini().id;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ends.clear();
        managers->edit(c.mode);
        startRecording();
        ASSERT_TRUE(stopAndWait());
        EXPECT_FALSE(ends.front().complete);
        ASSERT_TRUE(ends.front().alert);
        EXPECT_EQ(ends.front().alert->message, ServiceAccount::missingAccountKeyMessage());
        EXPECT_NE(ends.front().alert->title, "The language model did not answer") << "nothing was sent";
        EXPECT_TRUE(server.requests().empty());
        EXPECT_EQ(accountCloud.batches, 0);
        EXPECT_TRUE(insertion.pasted.isEmpty());
    }
}
