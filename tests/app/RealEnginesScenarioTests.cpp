// Dictations through the real engine bindings: whisper.cpp and llama.cpp on the generated
// models, the upload, Deepgram batch and live clients against fake services on 127.0.0.1.
// The recorder, insertion and the desktop are fakes.
#include "AppUnderTest.h"
#include "../engines/CloudFakeServer.h"
#include "app/AppDelegate.h"
#include "app/RecognitionAdapters.h"
#include "dictation/LanguageModelEngines.h"
#include "core/Notifications.h"
#include "audio/WavFile.h"
#include "engines/CloudTranscription.h"
#include "engines/ComputeThread.h"
#include "engines/DeepgramTranscription.h"
#include "engines/LlamaState.h"
#include "engines/ServiceAccount.h"
#include "engines/WebSocketManager.h"
#include "platform/keychain/MemoryKeychain.h"
#include "platform/statusitem/StatusItem.h"
#include "settings/UserDefaults.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <mutex>

using namespace sayloft::app;

using testsupport::waitFor;
using S = RecordingState;
using namespace std::chrono_literals;

namespace {

// The plain transcript and the punctuated words differ on purpose: the batch test expects "from
// deepgram" to be inserted, so a result assembled from "From" and "deepgram." would fail it.
const char* kDeepgramAnswer = R"({"results":{"channels":[{"alternatives":[{"transcript":"from deepgram","words":[
    {"word":"from","punctuated_word":"From","start":0.1,"end":0.4},
    {"word":"deepgram","punctuated_word":"deepgram.","start":0.5,"end":0.9}]}]}]}})";

// One arg() call fills both %1 places, so transcript and word always agree. The word goes into the
// JSON unescaped and must hold no quote or backslash.
QString liveFinal(const char* word)
{
    return QStringLiteral(R"({"is_final":true,"channel":{"alternatives":[{"transcript":"%1","words":[
        {"punctuated_word":"%1","start":0.2,"end":0.6}]}]}})")
        .arg(QString::fromLatin1(word));
}

// Members are built in the order they are declared, so an adapter must stay below the object it is
// built from: account after keychain, cloudPort after account, deepgram and upload, micPort and
// sysPort after their sockets.
class RealEngines : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The defaults are shared by the whole process, so they are reset before this test's own
        // values go in. The app folder is set before the managers are built.
        testsupport::resetUserDefaults();
        UserDefaults::current().setValue(SettingsKey::appFolderDirectory, tmp.filePath("app"));
        managers = std::make_unique<TestManagers>(testsupport::testDataPath("ggml-tiny-random.bin"));
        vocabulary.load();
        UserDefaults::current().setValue(SettingsKey::whisperThreadCount, 2);
        UserDefaults::current().setValue(SettingsKey::llamaThreadCount, 2);
        UserDefaults::current().setValue(SettingsKey::cloudRequestTimeout, 5.0);
        UserDefaults::current().setValue(SettingsKey::liveFinalResultsTimeout, 3.0);
        // The three services share one fake server, and the responder tells them apart by path
        // alone. The live test points the Deepgram host elsewhere afterwards.
        for (const char* key : {SettingsKey::sayloftServiceHost, SettingsKey::openAIHost, SettingsKey::deepgramHost})
            UserDefaults::current().setValue(key, http.baseAddress());
        // uploadAnswer is read when a request arrives, so a test can change it between two
        // dictations. A path not listed here gets 404.
        http.setResponder([this](const RecordedRequest& request) {
            ScriptedResponse r;
            r.status = 200;
            if (request.path == "/deepgram/v1/key")
                r.pieces = {R"({"key":"short-lived"})"};
            else if (request.path.startsWith("/v1/listen"))
                r.pieces = {kDeepgramAnswer};
            else if (request.path == "/v1/audio/transcriptions")
                r.pieces = {uploadAnswer};
            else
                r.status = 404;
            return r;
        });
        keychain.setStoredSecret(ServiceAccount::keychainService, ServiceAccount::keychainAccount, "lic");
        account.loadAccountKey();

        recorder.recordingsRoot = tmp.filePath("recordings");
        // The fake recorder delivers these samples as the microphone's. If the file can't be read,
        // the assertion ends SetUp with delegate still null; the test body is then skipped, but
        // TearDown runs.
        recorder.mic = readWavSamples(testsupport::testDataPath("speech_one_voice.wav"));
        ASSERT_FALSE(recorder.mic.empty());
        WhisperState::Ports ports
            = dictationPorts(recorder, whisper, cloudPort, *managers, vocabulary, context, insertion, &languageModels);
        ports.microphoneSocket = &micPort;
        ports.systemSocket = &sysPort;
        AppDelegate::Services services;
        services.shortcuts = &shortcuts;
        services.windows = &windows;
        services.statusItem = &statusItem;
        delegate = &app.build(ports, services);
        // Only the title is kept, so tests compare titles. Connected before the launch call, so an
        // alert raised during start-up is recorded too.
        QObject::connect(delegate, &AppDelegate::alertRequested,
                         [this](const QString& title, const QString&) { alerts << title; });
        // The hub outlives the fixture; with observer as the context, the connection ends when the
        // fixture goes.
        QObject::connect(&Notifications::hub(), &Notifications::recordingSaved, &observer, [this] { ++saved; });
        delegate->applicationDidFinishLaunching();
        ASSERT_TRUE(waitFor([&] { return state() == S::Ready; }));
    }
    // alerts is declared after app and so is destroyed before it. Dropping the delegate here makes
    // sure that its alert handler can't run on a list that is gone.
    void TearDown() override { app.delegate.reset(); }

    S state() const { return delegate->whisperState()->currentState(); }
    // One dictation from the shortcut to its end state.
    bool dictate(S end, std::function<void()> whileRecording = {})
    {
        delegate->toggleRecording();
        if (!waitFor([&] { return state() == S::Recording; }, 30s))
            return false;
        if (whileRecording)
            whileRecording();
        delegate->toggleRecording();
        // The count is taken after the stopping toggle, so only a save announced during the wait
        // counts. Waiting for it besides the state means that a dictation ending in Ready after an
        // error must still have stored its record.
        const int before = saved;
        return waitFor([&] { return saved > before && state() == end; }, testsupport::kRecognitionBound);
    }
    // Also sets live output back to off unless asked for, so an earlier call's choice does not
    // carry over.
    void useVoiceModel(const Model& model, bool live = false)
    {
        managers->edit([&](Mode& m) {
            m.voiceModelID = model.id;
            m.realtimeOutput = live;
        });
    }
    // Dereferences without a check: call it only after a dictation has left its metadata.
    const RecordingMetadata& meta() const { return *delegate->whisperState()->activeRecordingMetadata(); }

    testsupport::TempFolder tmp;
    std::unique_ptr<TestManagers> managers;
    QByteArray uploadAnswer
        = R"({"text":"from the upload","segments":[{"text":"from the upload","start":0,"end":0.8}]})";
    FakeHttpServer http;
    FakeLiveServer live;
    MemoryKeychain keychain;
    ServiceAccount account{keychain};
    DeepgramTranscription deepgram;
    CloudTranscription upload;
    WebSocketManager micSocket, sysSocket;
    CloudRecognition cloudPort{account, deepgram, upload};
    LiveSocket micPort{micSocket}, sysPort{sysSocket};
    WhisperRecognizer whisper;
    LlamaState llama;
    LanguageModelEngines languageModels{llama, nullptr};
    FakeRecorder recorder;
    SettingsManager vocabulary;
    FakeContext context;
    FakeInsertion insertion;
    FakeShortcuts shortcuts;
    FakeWindows windows;
    FakeStatusItem statusItem;
    QObject observer;
    AppUnderTest app;
    AppDelegate* delegate = nullptr;
    QStringList alerts;
    int saved = 0;
};

} // namespace

TEST_F(RealEngines, LocalWhisperOnTheGeneratedModel)
{
    testsupport::LogCapture errors(QtCriticalMsg);
    ASSERT_TRUE(dictate(S::Complete));
    EXPECT_TRUE(errors.lines.isEmpty()) << errors.lines.join('\n').toStdString();
    // The words of a random model mean nothing, so the test asks only that there is some text.
    EXPECT_FALSE(meta().rawResult.isEmpty()) << "the random model always says something";
    EXPECT_EQ(insertion.pasted.size(), 1);
    EXPECT_TRUE(alerts.isEmpty());
}

// ggml keeps an OpenMP team per calling thread: recognitions from the shared pool's threads
// piled up teams until the runtime stopped spinning and every step of the graph slept.
TEST_F(RealEngines, LocalWhisperComputesOnTheComputeThread)
{
    // The handler below runs on whichever thread emits the progress, while the test reads the list
    // on its own.
    std::mutex m;
    QList<QThread*> progressThreads;
    // The direct connection is essential: a queued one would run the handler on observer's thread,
    // and currentThread() would no longer tell where the recognition ran.
    QObject::connect(
        &Notifications::hub(), &Notifications::activeTranscribeProgressUpdate, &observer,
        [&](int) {
            std::lock_guard lock(m);
            progressThreads << QThread::currentThread();
        },
        Qt::DirectConnection);
    ASSERT_TRUE(dictate(S::Complete));
    // A second run shows whether a later recognition stays on the same thread.
    ASSERT_TRUE(dictate(S::Complete));
    std::atomic<QThread*> compute{nullptr};
    // The compute thread's identity is learned by running a task on it; the pointer stays null
    // until that task has run.
    ComputeThread::run([&] { compute = QThread::currentThread(); });
    ASSERT_TRUE(waitFor([&] { return compute.load() != nullptr; }));
    std::lock_guard lock(m);
    // With an empty list the loop below would pass without checking anything.
    ASSERT_FALSE(progressThreads.isEmpty());
    for (QThread* t : progressThreads)
        EXPECT_EQ(t, compute.load());
}

TEST_F(RealEngines, LocalLanguageModelRewritesOrFailsOnceWithATypedError)
{
    // A short transcript from the upload, rewritten by llama.cpp on the generated model.
    useVoiceModel(managers->addUploadModel("custom-upload", "Upload", QString("sk-test")));
    Model lm = Model::phi2();
    managers->useLanguageModel(lm);

    // Not a model file: told once, the dictation ends ready with its recording kept.
    {
        // The inner scope closes the file, which writes its bytes out before the dictation reads
        // it.
        QFile broken(lm.localPath());
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
        broken.write("not a gguf file");
    }
    ASSERT_TRUE(dictate(S::Ready));
    // Gives a second alert time to arrive; the comparison with a one-entry list would then fail.
    testsupport::spin(100ms);
    EXPECT_EQ(alerts, QStringList{"Could not load Language model"});
    EXPECT_TRUE(insertion.pasted.isEmpty());
    EXPECT_EQ(meta().rawResult, QString("from the upload"));

    // The generated model: the run ends complete, with no error logged.
    QFile::remove(lm.localPath());
    // QFile::copy does not overwrite an existing file, hence the removal just before.
    ASSERT_TRUE(QFile::copy(testsupport::testDataPath("tiny-random-llama.gguf"), lm.localPath()));
    alerts.clear();
    {
        testsupport::LogCapture errors(QtCriticalMsg);
        ASSERT_TRUE(dictate(S::Complete));
        EXPECT_TRUE(alerts.isEmpty());
        // Only the presence of a result is checked, since a random model's text can't be
        // predicted.
        EXPECT_TRUE(meta().llmResult.has_value());
        EXPECT_TRUE(errors.lines.isEmpty())
            << "a run without a failure logs no error: " << errors.lines.join('\n').toStdString();
    }

    // A transcript too long for the model's context: a typed error, not an empty answer.
    QString words;
    // Builds "word0 " to "word2999 ", 25,890 characters in all.
    for (int i = 0; i < 3000; ++i)
        words += QStringLiteral("word%1 ").arg(i);
    uploadAnswer = QStringLiteral(R"({"text":"%1"})").arg(words).toUtf8();
    // Clears what the successful run inserted, so that the check for no insertion concerns this
    // run alone.
    insertion.pasted.clear();
    ASSERT_TRUE(dictate(S::Ready));
    testsupport::spin(50ms);
    EXPECT_EQ(alerts, QStringList{"The language model did not answer"});
    EXPECT_TRUE(insertion.pasted.isEmpty());
}

TEST_F(RealEngines, UploadAgainstAFakeServiceAndAnErrorMemberOnce)
{
    useVoiceModel(managers->addUploadModel("custom-upload", "Upload", QString("sk-test")));
    ASSERT_TRUE(dictate(S::Complete));
    EXPECT_EQ(insertion.pasted, QStringList{"from the upload"});
    // back() on an empty list is undefined, so this has to stop the test first.
    ASSERT_FALSE(http.requests().empty());
    EXPECT_EQ(http.requests().back().header("Authorization"), "Bearer sk-test");

    // The HTTP status reports success, so the failure can be recognised only from the body.
    uploadAnswer = R"({"error":{"message":"model overloaded"}})"; // with status 200
    ASSERT_TRUE(dictate(S::Ready));
    testsupport::spin(50ms);
    EXPECT_EQ(alerts, QStringList{"Could not transcribe the recording"});
    // The one entry is from the first dictation; the failed one added nothing.
    EXPECT_EQ(insertion.pasted.size(), 1);
}

TEST_F(RealEngines, DeepgramBatchAgainstAFakeService)
{
    useVoiceModel(Model::deepgramNova2());
    ASSERT_TRUE(dictate(S::Complete));
    EXPECT_EQ(insertion.pasted, QStringList{"from deepgram"});
    bool keyed = false;
    // The list also holds the request for the key, so every entry is searched. "short-lived" is
    // what the key path answered, not the secret stored in the keychain.
    for (const RecordedRequest& r : http.requests())
        keyed = keyed || (r.path.startsWith("/v1/listen") && r.header("Authorization") == "Token short-lived");
    EXPECT_TRUE(keyed);
}

TEST_F(RealEngines, DeepgramLiveTakesTheFinalsAfterCloseStream)
{
    // Replaces the address from SetUp, and must come before the dictation starts.
    UserDefaults::current().setValue(SettingsKey::deepgramHost, live.host());
    live.setFinalMessages({liveFinal("everyone.")}, true);
    useVoiceModel(Model::deepgramNova2(), true);
    // A failed assertion inside the lambda leaves only the lambda: dictate still stops the
    // recording and waits for its end.
    ASSERT_TRUE(dictate(S::Complete, [&] {
        ASSERT_TRUE(waitFor([&] { return live.connectedCount() == 1; }, 10s));
        live.broadcast(liveFinal("Hello"));
        // The stop must not come before "Hello" has reached the text, or the expected order of the
        // two words would depend on timing.
        ASSERT_TRUE(waitFor([&] { return !delegate->whisperState()->resultText().isEmpty(); }, 5s));
    }));
    ASSERT_EQ(insertion.pasted.size(), 1);
    // The word sent while recording and the one prepared for the close are joined by a single
    // space.
    EXPECT_EQ(insertion.pasted[0], "Hello everyone.");
    EXPECT_EQ(meta().result, QString("Hello everyone."));
}
