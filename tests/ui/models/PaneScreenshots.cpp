// Renders the models pane on both tabs (switch off and on), every card kind and state,
// and the custom model sheet for OpenAI and for Ollama, light and dark, to PNG files
// under the build folder, for looking at.
#include "FakeHttpServer.h"
#include "ModelTestSupport.h"
#include "PaneTestSupport.h"
#include "settings/UserDefaults.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlProperty>
#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace panetest;

namespace {

// SAYLOFT_SCREENSHOT_DIR has to be a macro that expands to a string literal, because
// QStringLiteral works on literals at compile time.
const QString kDir = QStringLiteral(SAYLOFT_SCREENSHOT_DIR) + QStringLiteral("/models");

// False stands for a failed grab as well as for a file that could not be written. Only this helper
// creates the folder, so a test calls it before its first saveItem.
bool save(QQuickWindow* window, const QString& name)
{
    QDir().mkpath(kDir);
    const QImage image = window->grabWindow();
    return !image.isNull() && image.save(kDir + u'/' + name + QStringLiteral(".png"));
}

// One item of the window, three times its size.
bool saveItem(QQuickWindow* window, QQuickItem* item, const QString& name)
{
    const QImage image = window->grabWindow();
    // The margin of 4 keeps borders and shadows in the picture. An item of 100 x 50 at (10, 20)
    // gives the rect (6, 16, 108, 58), saved as 324 x 174 pixels.
    const QRectF rect = item->mapRectToScene(QRectF(0, 0, item->width(), item->height())).adjusted(-4, -4, 4, 4);
    const QImage part = image.copy(rect.toAlignedRect());
    return !part.isNull()
        && part.scaled(part.size() * 3, Qt::KeepAspectRatio, Qt::SmoothTransformation)
               .save(kDir + u'/' + name + QStringLiteral(".png"));
}

// Each test gets its own peer, folders, keychain and manager. The view is a local of the test
// body, so it is gone before TearDown drops the manager that it is bound to.
class PaneScreenshots : public ::testing::Test {
protected:
    void SetUp() override
    {
        testsupport::resetUserDefaults();
        folders = std::make_unique<ModelFolders>();
        UserDefaults& d = UserDefaults::current();
        d.setValue(SettingsKey::openAIHost, peer.baseURL());
        d.setValue(SettingsKey::ollamaHost, peer.baseURL());
        d.setValue(SettingsKey::modelHubHost, peer.baseURL());
        // Downloads get their own path prefix, so the model file is served from
        // /files/ggml-base.bin on the same peer that plays the providers.
        d.setValue(SettingsKey::modelDownloadHost, peer.baseURL() + "/files");
        peer.route("GET", "/api/tags", {200, {}, R"({"models":[{"name":"llama3:8b"},{"name":"mistral"}]})"});
        peer.route("GET", "/v1/models", {200, {}, "{}"});
        // One custom model of each kind, and a downloaded local file.
        const QString configs = QDir(folders->appFolder()).filePath("models");
        QDir().mkpath(configs);
        // The id ties three things together: the file name, the keychain entry and the card, as in
        // custom-B2. The Whisper model of B2 belongs to the voice tab and A1 to the language tab.
        for (const auto& [id, provider, model, name] :
             {std::tuple{"A1", "anthropic", "claude-3-5-sonnet-20240620", "My Claude"},
              std::tuple{"B2", "groq", "whisper-large-v3", "Groq Whisper"}}) {
            QFile file(QDir(configs).filePath(QString::fromLatin1(id) + ".json"));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(
                QJsonDocument(
                    QJsonObject{
                        {"id", id}, {"name", name}, {"providerID", provider}, {"modelID", model}, {"APIKey", ""}})
                    .toJson());
            keychain.setSecret(QString::fromLatin1(id), "key");
        }
        folders->touchModelFile("ggml-small.bin");
        // Made last, because the manager reads the model files when it is constructed. Files
        // written after this point would not show up without a reload.
        manager = std::make_unique<ModelManager>(&keychain);
    }
    void TearDown() override
    {
        manager.reset();
        folders.reset();
        testsupport::resetUserDefaults();
    }

    FakeHttpServer peer;
    RecordingAlerts alerts;
    std::unique_ptr<ModelFolders> folders;
    MemorySecretStore keychain;
    std::unique_ptr<ModelManager> manager;
    QQmlEngine engine;
};

} // namespace

TEST_F(PaneScreenshots, PaneTabsAndCardStates)
{
    // Half the file at once after a pause, the rest much later: the ring stands at 0.5.
    QByteArray body(200 * 1024, 'm');
    peer.route("HEAD", "/ggerganov/whisper.cpp/resolve/main/ggml-base.bin?download=true", {404});
    // The peer sends 100 KiB of the 200 KiB and holds back the rest for 3000 ms, so the progress
    // rests at 102400 / 204800 = 0.5.
    peer.route("GET", "/files/ggml-base.bin", {200, {}, body, true, -1, 0, 100 * 1024, 3000});
    // The tall window matters for the single cards: saveItem cuts them out of what the window
    // shows.
    auto view = showModelsView(engine, *manager, {600, 1400});
    QObject* pane = view->rootObject()->property("viewModel").value<QObject*>();
    ASSERT_TRUE(pane);
    for (const int appearance : {1, 2}) {
        setAppearance(view->rootObject(), appearance);
        const QString suffix = appearance == 1 ? "-light" : "-dark";
        // The previous round ends on the language tab with the switch on, so both are set back
        // before the dark pictures are taken.
        view->rootObject()->setProperty("showVoiceModels", true);
        pane->setProperty("showExperimentalModels", false);
        manager->download(Model::base());
        ASSERT_TRUE(testsupport::waitFor([&] { return manager->downloadProgress(Model::base()) >= 0.5; }));
        settle(300); // the ring's animation
        // Checked again after the animation: had the second half begun to arrive, the ring would
        // no longer match the picture that is wanted.
        ASSERT_EQ(manager->downloadProgress(Model::base()), 0.5);
        EXPECT_TRUE(save(view.get(), "pane-voice-default" + suffix));
        // Between them these cards show a running download, a file on disk, files not downloaded,
        // an English-only model, a cloud model and a custom model.
        for (const char* card :
             {"card-base", "card-small", "card-tiny", "card-medium.en", "card-qz-deepgram-nova-2", "custom-B2"}) {
            QQuickItem* item = find(view->rootObject(), card);
            ASSERT_TRUE(item) << card;
            EXPECT_TRUE(saveItem(view.get(), item, QString::fromLatin1(card) + suffix)) << card;
        }
        manager->cancelDownload(Model::base());
        // Cancelling takes effect through the event loop. Without the wait the next round could
        // call download while the old one still counts as running.
        ASSERT_TRUE(testsupport::waitFor([&] { return !manager->isDownloading("base"); }));
        pane->setProperty("showExperimentalModels", true);
        settle(300);
        EXPECT_TRUE(save(view.get(), "pane-voice-experimental" + suffix));
        view->rootObject()->setProperty("showVoiceModels", false);
        for (const bool experimental : {false, true}) {
            pane->setProperty("showExperimentalModels", experimental);
            settle(300);
            EXPECT_TRUE(
                save(view.get(),
                     QStringLiteral("pane-language-%1%2").arg(experimental ? "experimental" : "default", suffix)));
        }
    }
}

TEST_F(PaneScreenshots, CustomModelSheet)
{
    auto view = showModelsView(engine, *manager, {600, 720});
    for (const int appearance : {1, 2}) {
        setAppearance(view->rootObject(), appearance);
        const QString suffix = appearance == 1 ? "-light" : "-dark";
        click(find(view->rootObject(), "addModelButton"));
        QQuickItem* sheet = findInWindow(view.get(), "modelCreateView");
        ASSERT_TRUE(sheet);
        settle(300);
        EXPECT_TRUE(save(view.get(), "sheet-openai" + suffix));
        QObject* vm = sheet->property("viewModel").value<QObject*>();
        ASSERT_TRUE(vm);
        vm->setProperty("apiKey", "sk-test");
        // Called by name, since the test knows the view model only as a QObject. The first call
        // tests the connection, and the button title changes once the peer has answered with
        // status 200.
        QMetaObject::invokeMethod(vm, "testOrSave");
        ASSERT_TRUE(
            testsupport::waitFor([&] { return vm->property("primaryButtonTitle").toString() == "Save Model"; }));
        settle(200);
        EXPECT_TRUE(save(view.get(), "sheet-openai-tested" + suffix));
        vm->setProperty("selectedProviderId", "ollama");
        // The peer's count runs on across both rounds, so the light round waits for the first
        // request and the dark round for the second.
        ASSERT_TRUE(testsupport::waitFor([&] { return peer.count("GET", "/api/tags") >= (appearance == 1 ? 1 : 2); }));
        settle(300);
        EXPECT_TRUE(save(view.get(), "sheet-ollama" + suffix));
        click(find(sheet, "cancelButton"));
        settle(300);
        // The sheet has to be gone before the next round, or the lookup by name could return the
        // old one with its Ollama selection.
        EXPECT_FALSE(findInWindow(view.get(), "modelCreateView"));
    }
}
