// The dictation ports over the real subsystems: what reaches the dictation when a
// subsystem fails or answers late.
#include "app/Application.h"
#include "app/KeychainSecretStore.h"
#include "app/RecordingWindowBinding.h"
#include "ui/recording/RecordingViewController.h"
#include "ui/recording/RecordingViewModels.h"
#include "ui/kit/Windows.h"
#include "app/DesktopInsertion.h"
#include "app/RecorderAdapter.h"
#include "audio/AudioManager.h"
#include "audio/Recorder.h"
#include "audio/RecordingFolderPath.h"
#include "context/AxManager.h"
#include "context/ClipboardManager.h"
#include "platform/accessibility/FakeAccessibility.h"
#include "platform/x11/FrontApp.h"
#include "platform/alerts/AlertPresenter.h"
#include "dictation/LanguageModelEngines.h"
#include "dictation/RecordingWrite.h"
#include "dictation/RewriteStep.h"
#include "engines/LlamaState.h"
#include "models/ModelManager.h"
#include "modes/ModeManager.h"
#include "platform/keychain/MemoryKeychain.h"
#include "platform/system/FakeWorkingSet.h"
#include "settings/UserDefaults.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QQmlEngine>
#include <QThreadPool>
#include <QTimer>
#include <QFile>
#include <gtest/gtest.h>

using namespace sayloft::app;

using testsupport::waitFor;

namespace {

// Holds every read until released, as a keyring that is still unlocking does.
class SlowKeychain final : public Keychain {
public:
    // Nothing is answered here: the completion is stored with its account, so a test decides when
    // the answer comes, or that it never does. The context object is ignored.
    void readSecret(const QString&, const QString& account, QObject*, Completion done) override
    {
        held.push_back([done, account] {
            KeychainResult r;
            r.status = KeychainResult::Status::ok;
            r.secret = "key-of-" + account;
            done(r);
        });
    }
    void writeSecret(const QString&, const QString&, const QString&, QObject*, Completion done) override { done({}); }
    void deleteSecret(const QString&, const QString&, QObject*, Completion done) override { done({}); }
    void releaseAll()
    {
        // The list is moved out before any completion runs, so a completion that asks for another
        // secret adds to an empty list and not to the one being walked. That new read stays held
        // until the next call.
        auto all = std::move(held);
        held.clear();
        for (auto& f : all)
            f();
    }
    std::vector<std::function<void()>> held;
};

} // namespace

// Whoever needs an API key waits until the outstanding reads are answered or a time limit ends the
// wait. Three cases follow in turn: no read asked, a read answered late, and a read never
// answered.
TEST(DictationAdapters, KeyUsersWaitForTheKeychainsAnswer)
{
    testsupport::resetUserDefaults();
    testsupport::TempFolder app;
    // The app folder is set before the manager is made, so the model files written below land in
    // the temporary folder.
    UserDefaults::current().setValue(SettingsKey::appFolderDirectory, app.filePath("sayloft"));
    SlowKeychain keychain;
    KeychainSecretStore store(keychain);
    ModelManager models(&store);
    QObject context;
    bool ran = false;
    models.whenKeysRead(&context, [&] { ran = true; });
    EXPECT_TRUE(ran); // nothing asked: at once

    // A custom model stored with its key in the keychain, read as at launch.
    QDir().mkpath(models.modelConfigurationFolderPath());
    QFile file(QDir(models.modelConfigurationFolderPath()).filePath("custom-1.json"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(
        QByteArray::fromStdString(ModelConfiguration{"custom-1", "Mine", "openai", "whisper-1", {}}.toJSON().dump()));
    // Closing flushes the buffered write; the load on the next line could otherwise find an
    // incomplete file.
    file.close();
    models.loadCustomModels();
    ran = false;
    QString seenWhenRun;
    // The key is looked up inside the callback, since a check made afterwards would pass even if
    // the key were applied after the callback had run.
    models.whenKeysRead(&context, [&] {
        ran = true;
        seenWhenRun = models.voiceModel("custom-1")->APIKey.value_or(QString());
    });
    // Letting events run for 50 ms shows that the callback waits for the keychain and is not
    // merely queued for the next turn of the event loop.
    testsupport::spin(std::chrono::milliseconds(50));
    EXPECT_FALSE(ran);
    keychain.releaseAll();
    // No events are processed between the release and this check, so the callback has to run
    // within the keychain's answer.
    EXPECT_TRUE(ran);
    EXPECT_EQ(seenWhenRun, "key-of-custom-1"); // the key was applied first

    // A lost answer: the limit ends the wait.
    CustomModelStore& custom = models.customModelStore();
    custom.load();
    ran = false;
    // Nothing releases the keychain this time, so only the 50 ms limit can set ran. The two
    // seconds below are just slack for a slow machine.
    custom.whenKeysRead(&context, std::chrono::milliseconds(50), [&] { ran = true; });
    EXPECT_TRUE(waitFor([&] { return ran; }, std::chrono::seconds(2)));
    // Drops whatever is still held, so that no late completion can run.
    keychain.held.clear();
}

// A completion asked of a model that was never loaded must still call back, with an error that has
// a text to show. A dictation waiting for the answer would otherwise never end.
TEST(DictationAdapters, LocalLanguageModelWithoutAModelFailsInsteadOfHanging)
{
    LlamaState llama; // never loaded
    LanguageModelEngines models(llama, nullptr);
    // Empty means no answer yet, which keeps a missing callback apart from a callback that reports
    // failure.
    std::optional<Result<QString, LanguageModelError>> answer;
    models.completeLocal(
        "### Instruction: fix this ### Response:", [](const QString&) {},
        [&](Result<QString, LanguageModelError> r) { answer = std::move(r); });
    ASSERT_TRUE(waitFor([&] { return answer.has_value(); }, std::chrono::seconds(5)));
    ASSERT_FALSE(answer->ok());
    EXPECT_FALSE(answer->error().message.isEmpty());
    EXPECT_EQ(answer->error().kind, LanguageModelError::Kind::noAnswer);
}

// A removal names one recording's folder: a folder named by its start, or the folder of
// its output.wav; no other path is one.
TEST(DictationAdapters, OnlyARecordingsFolderCanBeNamedForRemoval)
{
    // The folder's name must be all digits, the path absolute, and a trailing slash is dropped.
    // With wav set, the file must be named output.wav and its parent must pass the same rule:
    // /data/recordings/output.wav fails because "recordings" is not a number, and meta.json fails
    // although its folder is a recording's.
    const struct {
        const char* path;
        bool wav;
        const char* folder; // none: not one recording's
    } cases[] = {
        {"/data/recordings/1700000000", false, "/data/recordings/1700000000"},
        {"/data/recordings/1700000000/", false, "/data/recordings/1700000000"},
        {"/data/recordings", false, nullptr},
        {"/data/recordings/1700000000/..", false, nullptr},
        {"/", false, nullptr},
        {"", false, nullptr},
        {"recordings/1700000000", false, nullptr},
        {"/data/recordings/17000x0000", false, nullptr},
        {"/data/recordings/1700000000/output.wav", true, "/data/recordings/1700000000"},
        {"/data/recordings/output.wav", true, nullptr},
        {"/home/me/Music/talk.wav", true, nullptr},
        {"/data/recordings/1700000000/meta.json", true, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const QString path = QString::fromUtf8(c.path);
        const std::optional<RecordingFolderPath> folder
            = c.wav ? RecordingFolderPath::ofWav(path) : RecordingFolderPath::of(path);
        // An assertion, so a case that disagrees ends the test here. Below it a folder that has a
        // value also has an expected text, and the null pointer is never turned into a string.
        ASSERT_EQ(folder.has_value(), c.folder != nullptr);
        if (folder)
            EXPECT_EQ(folder->path(), QString::fromUtf8(c.folder));
    }
}

// The removal of a dictation's recording through the port takes its folder and nothing
// around it: a file handed over from elsewhere keeps its folder and the cause is told; a
// recording's folder goes, off the main thread.
TEST(DictationAdapters, ARemovalTakesOneRecordingsFolderOnly)
{
    testsupport::resetUserDefaults();
    testsupport::TempFolder tmp;
    AudioManager audio;
    Recorder recorder(audio);
    RecorderAdapter adapter(recorder);
    ASSERT_TRUE(QDir().mkpath(tmp.filePath("Music")));
    ASSERT_TRUE(QDir().mkpath(tmp.filePath("recordings/1700000000")));
    const QString talk = tmp.filePath("Music/talk.wav");
    const QString recording = tmp.filePath("recordings/1700000000/output.wav");
    for (const QString& path : {talk, recording}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The checks below look only at whether the files exist, so the content need not be
        // playable audio.
        file.write("RIFF");
    }

    // The outer optional says whether the callback ran, the inner one carries the error. It is
    // empty while waiting, holds a text after a refusal, and holds an empty inner optional after a
    // successful removal.
    std::optional<std::optional<QString>> told;
    // The RecordingWrite is a temporary that ends with this statement, so the answer awaited below
    // must not depend on it still existing.
    RecordingWrite(&adapter, talk, nullptr).discardRecording([&](std::optional<QString> error) { told = error; });
    ASSERT_TRUE(waitFor([&] { return told.has_value(); }));
    ASSERT_TRUE(told->has_value()) << "a file outside a recording's folder was removed";
    EXPECT_TRUE((*told)->contains("not a recording's folder")) << (*told)->toStdString();
    EXPECT_TRUE(QFile::exists(talk));

    // Without the reset the next wait would end at once on the answer to the first removal.
    told.reset();
    RecordingWrite(&adapter, recording, nullptr).discardRecording([&](std::optional<QString> error) { told = error; });
    ASSERT_TRUE(waitFor([&] { return told.has_value(); }));
    EXPECT_FALSE(told->has_value()) << told->value_or(QString()).toStdString();
    EXPECT_FALSE(QFileInfo::exists(tmp.filePath("recordings/1700000000")));
    // The parent must survive even though its only recording is gone.
    EXPECT_TRUE(QFileInfo::exists(tmp.filePath("recordings")));
    EXPECT_TRUE(QFile::exists(talk));
}

// Text from a server may hold markup, and the alert must show it letter by letter. The test reads
// the labels of the real message box while it is open.
TEST(DictationAdapters, AlertsShowServerTextAsPlainText)
{
    QString text, informative;
    // Both start as AutoText, so a label that was never found fails the PlainText checks below.
    Qt::TextFormat textFormat = Qt::AutoText, informativeFormat = Qt::AutoText;
    // Scheduled before the alert is shown, because show() blocks in the box's own event loop. The
    // timer fires inside that loop, copies what the labels hold and closes the box, which lets
    // show() return.
    QTimer::singleShot(100, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        for (QLabel* label : box->findChildren<QLabel*>()) {
            // These are the object names Qt gives the two labels of its message box. A change of
            // them in Qt would leave the captured texts empty.
            if (label->objectName() == "qt_msgbox_label") {
                text = label->text();
                textFormat = label->textFormat();
            } else if (label->objectName() == "qt_msgbox_informativelabel") {
                informative = label->text();
                informativeFormat = label->textFormat();
            }
        }
        box->accept();
    });
    AlertPresenter::install(nullptr);
    AlertPresenter::current().show(AlertPresenter::Style::critical, "The language model did not answer",
                                   "<h1>502</h1><a href=\"http://127.0.0.1/x\">retry</a>");
    EXPECT_EQ(text, "The language model did not answer");
    EXPECT_EQ(textFormat, Qt::PlainText);
    EXPECT_EQ(informative, "<h1>502</h1><a href=\"http://127.0.0.1/x\">retry</a>");
    EXPECT_EQ(informativeFormat, Qt::PlainText);
}

// The layout of a local prompt has to follow the model the dictation was planned with, even when
// another mode setting names a different one.
TEST(DictationAdapters, LocalPromptLayoutIsTheDictationsModel)
{
    testsupport::resetUserDefaults();
    testsupport::TempFolder app, data;
    UserDefaults::current().setValue(SettingsKey::appFolderDirectory, app.filePath("sayloft"));
    const QByteArray previousData = qgetenv("XDG_DATA_HOME");
    // Data paths are looked up under a temporary folder during the test. The managers live in the
    // inner block, so they are gone before the variable is set back.
    qputenv("XDG_DATA_HOME", data.path().toUtf8());
    {
        // The active mode names phi-2; the dictation's plan names Mistral.
        ModelManager models;
        ModeManager modes(&models, nullptr, nullptr);
        Mode active;
        active.languageModelID = Model::phi2().id;
        modes.saveMode(active);
        // Stands in for the engine: loading succeeds at once and a local completion records its
        // prompt. The cloud call never answers, so a rewrite that wrongly went there would fail at
        // the wait below.
        struct Capture : LanguageModelPort {
            QString sent;
            void loadLocal(const Model&, std::function<void(std::optional<QString>)> done) override { done({}); }
            void completeCloud(const Model&, bool, const QString&, const QList<PromptExample>&, const QString&,
                               std::function<void(const QString&)>,
                               std::function<void(Result<QString, LanguageModelError>)>) override
            {
            }
            void completeLocal(const QString& prompt, std::function<void(const QString&)>,
                               std::function<void(Result<QString, LanguageModelError>)> done) override
            {
                sent = prompt;
                done(Result<QString, LanguageModelError>::success("fixed"));
            }
        } engine;
        // The copy keeps the phi-2 id and changes only the prompt. Mistral is named solely by the
        // model passed next to it, so a layout taken from either mode would be the wrong one.
        Mode planned = active;
        planned.prompt = "Fix.";
        std::optional<Result<RewriteStep::Answer, LanguageModelError>> answer;
        RewriteStep::run(
            modes, engine, {planned, Model::mistral7bInstructV01(), "text", {}, {}}, [] { return true; },
            [](const QString&) {}, [&](Result<RewriteStep::Answer, LanguageModelError> a) { answer = std::move(a); });
        ASSERT_TRUE(waitFor([&] { return answer.has_value(); }));
        ASSERT_TRUE(answer->ok());
        // "[INST]" opens an instruction in Mistral's format, and the mode's prompt follows it
        // directly.
        EXPECT_TRUE(engine.sent.startsWith("[INST] Fix.")) << engine.sent.toStdString();
        EXPECT_EQ(answer->value().text, "fixed");
    }
    qputenv("XDG_DATA_HOME", previousData);
}

TEST(DictationAdapters, RecordingWindowReadsTheFrontApplicationEachTimeItIsShown)
{
    RecordingWindowBinding binding(RecordingWindowBinding::Sources{});
    int reads = 0;
    QString name = "Editor";
    // The provider captures name by reference, so changing the variable later acts like another
    // application coming to the front.
    binding.controller()->frontApplication()->setProviders(
        [&]() -> std::optional<FrontApplication> {
            ++reads;
            FrontApplication app;
            app.name = name;
            return app;
        },
        []() -> std::optional<QUrl> { return std::nullopt; });
    ASSERT_TRUE(binding.window(false, std::nullopt));
    testsupport::spin(std::chrono::milliseconds(30));
    EXPECT_EQ(binding.controller()->frontApplication()->activeAppName(), "Editor");
    // The count is kept instead of compared with a fixed number, as one showing may read the
    // provider more than once.
    const int first = reads;
    name = "Terminal";
    binding.window(false, std::nullopt); // shown again, over another application
    EXPECT_GT(reads, first);
    // No events run after the second call, so the new name must be in place when window() returns.
    EXPECT_EQ(binding.controller()->frontApplication()->activeAppName(), "Terminal");
}

TEST(DictationAdapters, TheRecordingWindowAndItsEngineAreReleasedOnceHidden)
{
    FakeWorkingSet pages;
    // The fake is installed by pointer and has to be taken out again before it goes out of scope,
    // which the last line does.
    WorkingSet::install(&pages);
    RecordingWindowBinding binding(RecordingWindowBinding::Sources{});
    // QPointer turns null when its object is destroyed, which is how the test sees the release.
    QPointer<RecordingWindow> first = binding.window(false, std::nullopt);
    ASSERT_TRUE(first);
    // Taken while the window exists, since the engine cannot be reached through it afterwards.
    QPointer<QQmlEngine> engine = first->engine();
    first->show();
    // Asked for while the window is visible: the request has to wait for the hide and not destroy
    // what is on screen.
    binding.releaseWindowWhenHidden();
    testsupport::spin(std::chrono::milliseconds(30));
    ASSERT_TRUE(first) << "a shown window stays";
    EXPECT_EQ(binding.existingWindow(), first.data());

    first->hide();
    ASSERT_TRUE(waitFor([&] { return first.isNull(); }));
    EXPECT_TRUE(engine.isNull());
    EXPECT_EQ(binding.existingWindow(), nullptr);
    // The thread pool is drained before the count is read, so that work queued there by the
    // release is included.
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_EQ(pages.releases, 1);

    // Built again at the next show; hidden and shown again before the release is due, it stays.
    QPointer<RecordingWindow> second = binding.window(false, std::nullopt);
    ASSERT_TRUE(second);
    EXPECT_TRUE(second->rootObject());
    // The window is shown straight after the request, with no events in between, so the release
    // finds it visible when its turn comes.
    binding.releaseWindowWhenHidden();
    second->show();
    testsupport::spin(std::chrono::milliseconds(30));
    EXPECT_TRUE(second);
    // Drained once more, so a release wrongly queued for the second window would show up as a
    // count of 2.
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_EQ(pages.releases, 1);
    WorkingSet::install(nullptr);
}
