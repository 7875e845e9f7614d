// ModelsView driven offscreen by mouse and keys, against fake provider peers and a fake
// download server on 127.0.0.1.
#include "FakeHttpServer.h"
#include "ModelTestSupport.h"
#include "PaneTestSupport.h"
#include "settings/UserDefaults.h"
#include "support/AccessibleListItems.h"
#include "ui/models/ModelsViewModel.h"

#include <QAccessible>
#include <QQmlProperty>
#include <QTest>
#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace panetest;

namespace {

// Each test drives a real ModelManager through the QML pane: it clicks and types into items looked
// up by name, then checks what reached the manager, the in-memory keychain, the model folder and
// the fake servers. SetUp builds the surroundings in dependency order and TearDown undoes them in
// reverse, so every test starts from default settings and an empty keychain. Work the pane does
// asynchronously is awaited with waitFor, while settle gives the interface time before a check
// that has no condition of its own to wait on.
class PaneQml : public ::testing::Test {
protected:
    // The order matters: settings are reset before the hosts are written, and folders and hosts
    // are in place before the manager is built, so nothing it reads can come from the defaults.
    // The view comes last because it shows the manager.
    void SetUp() override
    {
        testsupport::resetUserDefaults();
        folders = std::make_unique<ModelFolders>();
        UserDefaults& d = UserDefaults::current();
        d.setValue(SettingsKey::openAIHost, openai.baseURL());
        d.setValue(SettingsKey::ollamaHost, ollama.baseURL());
        d.setValue(SettingsKey::modelHubHost, files.baseURL());
        // Hub and downloads share one server; the "/files" prefix keeps their routes apart. The
        // tiny model's file is therefore requested as /files/ggml-tiny.bin, while the hub's path
        // starts at the root.
        d.setValue(SettingsKey::modelDownloadHost, files.baseURL() + "/files");
        // An empty JSON object with status 200 is enough for the sheet's connection test to
        // succeed; no model list has to be served.
        openai.route("GET", "/v1/models", {200, {}, "{}"});
        ollama.route("GET", "/api/tags", {200, {}, R"({"models":[{"name":"llama3"}]})"});
        manager = std::make_unique<ModelManager>(&keychain);
        view = showModelsView(engine, *manager, {600, 1500}); // every card on screen
    }
    // The view goes before the manager it was built on, and the manager before its folders. The
    // keychain is a plain member, so the pointer the manager holds to it stays valid until the
    // manager is gone.
    void TearDown() override
    {
        view.reset();
        manager.reset();
        folders.reset();
        testsupport::resetUserDefaults();
    }
    QQuickItem* root() { return view->rootObject(); }
    // Gives null when no such card is shown, which the tests use to check that a model is not
    // listed.
    QQuickItem* card(const QString& id) { return find(root(), "card-" + id); }

    FakeHttpServer openai, ollama, files;
    RecordingAlerts alerts;
    std::unique_ptr<ModelFolders> folders;
    MemorySecretStore keychain;
    std::unique_ptr<ModelManager> manager;
    // Declared before the view, so that the view is destroyed first even if TearDown did not reset
    // it: members are destroyed in reverse order of declaration.
    QQmlEngine engine;
    std::unique_ptr<QQuickView> view;
};

} // namespace

TEST_F(PaneQml, ListsTheTabsCardsAndSwitchesThem)
{
    ASSERT_TRUE(root());
    EXPECT_EQ(root()->property("title").toString(), "Voice models");
    // The tab labels are in the 17-point system font and fit their segments.
    for (const char* tab : {"voiceTab", "languageTab"}) {
        QQuickItem* segment = find(root(), tab);
        ASSERT_TRUE(segment) << tab;
        QQuickItem* label = find(segment, "segmentLabel");
        ASSERT_TRUE(label) << tab;
        EXPECT_EQ(QQmlProperty::read(label, "font.pixelSize").toInt(), 17) << tab;
        // A translated or longer label would fail here as soon as its natural width exceeds the
        // segment's.
        EXPECT_LE(label->implicitWidth(), segment->width()) << tab;
    }
    EXPECT_TRUE(card("qz-deepgram-nova-2"));
    EXPECT_TRUE(card("tiny.en"));
    EXPECT_FALSE(card("large-v3"));
    // large-v3 was absent just above and is looked up again after this click, so the switch alone
    // accounts for its appearance.
    click(find(root(), "experimentalSwitch"));
    EXPECT_TRUE(card("large-v3"));
    click(find(root(), "languageTab"));
    EXPECT_EQ(root()->property("title").toString(), "Language models");
    // The click has to write the root's own property back, not only change the title, since the
    // host sets and reads the tab through it.
    EXPECT_FALSE(root()->property("showVoiceModels").toBool());
    EXPECT_TRUE(card("qz-gpt-4o"));
    EXPECT_TRUE(card("phi-2.Q4_K_M"));
    EXPECT_FALSE(card("tiny.en"));
    // The host still drives the tab after a click.
    root()->setProperty("showVoiceModels", true);
    settle();
    EXPECT_EQ(root()->property("title").toString(), "Voice models");
    EXPECT_TRUE(card("tiny.en"));
}

// Each card is a list item named by the model's name and second line, one per model listed.
TEST_F(PaneQml, ScreenReadersFindEachCardByItsName)
{
    ASSERT_TRUE(root());
    QStringList names;
    testsupport::listItemNames(QAccessible::queryAccessibleInterface(view.get()), names);
    auto* pane = root()->property("viewModel").value<ModelsViewModel*>();
    ASSERT_TRUE(pane);
    // Counting both lists catches a card without a list item as well as a stray or doubled item;
    // the two names checked below would miss those.
    EXPECT_EQ(names.size(), pane->filteredModels()->rowCount() + pane->customModels()->rowCount())
        << names.join(" | ").toStdString();
    EXPECT_TRUE(names.contains("Nova 2, Deepgram")) << names.join(" | ").toStdString();
    EXPECT_TRUE(names.contains("Standard, English")) << names.join(" | ").toStdString();
}

TEST_F(PaneQml, CancelClosesTheSheetAndStoresNothing)
{
    click(find(root(), "addModelButton"));
    QQuickItem* sheet = findInWindow(view.get(), "modelCreateView");
    ASSERT_TRUE(sheet);
    click(find(sheet, "apiKeyField"));
    typeText(view.get(), "sk-1");
    click(find(sheet, "cancelButton"));
    // The sheet is looked up afresh on each poll instead of through the old pointer, which may
    // dangle once the sheet is closed.
    ASSERT_TRUE(testsupport::waitFor([&] { return !findInWindow(view.get(), "modelCreateView"); }));
    EXPECT_TRUE(QDir(manager->modelConfigurationFolderPath()).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(keychain.secrets().isEmpty());
    // Typing a key and cancelling must not contact the provider; a request is due only when the
    // connection test is clicked.
    EXPECT_TRUE(openai.requests().isEmpty());
    // A new sheet starts from the initial values.
    click(find(root(), "addModelButton"));
    sheet = findInWindow(view.get(), "modelCreateView");
    ASSERT_TRUE(sheet);
    EXPECT_EQ(find(sheet, "apiKeyField")->property("text").toString(), "");
}

TEST_F(PaneQml, AddModelTestSaveAndDeleteThroughTheSheet)
{
    click(find(root(), "addModelButton"));
    QQuickItem* sheet = findInWindow(view.get(), "modelCreateView");
    ASSERT_TRUE(sheet);
    // One button has two roles, told apart by its text: it first tests the connection and, after a
    // success, saves. The pointer stays usable across both because the sheet remains open until
    // the save.
    QQuickItem* primary = find(sheet, "primaryButton");
    EXPECT_EQ(primary->property("text").toString(), "Test Connection");
    EXPECT_FALSE(primary->isEnabled());

    click(find(sheet, "apiKeyField"));
    typeText(view.get(), "sk-typed");
    EXPECT_TRUE(primary->isEnabled());
    click(primary);
    ASSERT_TRUE(testsupport::waitFor(
        [&] { return find(sheet, "testResult")->property("text").toString() == "Connection successful"; }));
    EXPECT_EQ(primary->property("text").toString(), "Save Model");
    // Shows that the key just typed was sent, not a stored or empty one.
    EXPECT_EQ(openai.requests().last().headers.value("authorization"), "Bearer sk-typed");

    // An edited key needs a new test.
    click(find(sheet, "apiKeyField"));
    // The character is added at the end of the kept text, so the field now holds "sk-typedx"; the
    // keychain check after the save expects exactly that.
    typeText(view.get(), "x");
    EXPECT_EQ(primary->property("text").toString(), "Test Connection");
    EXPECT_EQ(find(sheet, "testResult")->property("text").toString(), "");
    click(primary);
    ASSERT_TRUE(testsupport::waitFor([&] { return primary->property("text").toString() == "Save Model"; }));
    click(primary);
    ASSERT_TRUE(testsupport::waitFor([&] { return !findInWindow(view.get(), "modelCreateView"); }));

    // The saved model's card on the language tab.
    click(find(root(), "languageTab"));
    ASSERT_TRUE(testsupport::waitFor([&] { return manager->customLanguageModels().size() == 1; }));
    settle();
    QQuickItem* customCard = nullptr;
    // The id of a saved model is not known in advance, so the card is found by its visible name.
    // The three parent steps lead from the name label to an item that also contains the delete
    // icon; a change in the card's QML nesting must be matched here.
    for (QQuickItem* item : findAll(root(), "cardName"))
        if (item->property("text").toString() == "GPT-4o-mini")
            customCard = item->parentItem()->parentItem()->parentItem();
    ASSERT_TRUE(customCard);
    // The same id names the keychain entry and the JSON file, so both can be followed through the
    // deletion.
    const QString id = manager->customLanguageModels().first().id;
    EXPECT_EQ(keychain.secrets().value(id), "sk-typedx");
    const QString file = QDir(manager->modelConfigurationFolderPath()).filePath(id + ".json");
    EXPECT_TRUE(QFile::exists(file));

    // Delete → Cancel keeps it; Delete → Delete removes the file and the keychain entry.
    click(find(customCard, "deleteIcon"));
    QQuickItem* cancel = findInWindow(view.get(), "deleteCancelButton");
    ASSERT_TRUE(cancel);
    QQuickItem* message = findInWindow(view.get(), "deleteMessage");
    ASSERT_TRUE(message);
    EXPECT_EQ(message->property("text").toString(), "This will permanently delete the GPT-4o-mini model file");
    click(cancel);
    // Leaves time for a deletion wrongly triggered by Cancel to show before the model and its file
    // are checked.
    settle(300);
    EXPECT_EQ(manager->customLanguageModels().size(), 1);
    EXPECT_TRUE(QFile::exists(file));
    click(find(customCard, "deleteIcon"));
    settle(300);
    click(findInWindow(view.get(), "deleteConfirmButton"));
    // Only the keychain entry is awaited. The two checks after it run at once, so the model must
    // have left the list and the file the disk by the time its secret is gone.
    ASSERT_TRUE(testsupport::waitFor([&] { return !keychain.secrets().contains(id); }));
    EXPECT_TRUE(manager->customLanguageModels().isEmpty());
    EXPECT_FALSE(QFile::exists(file));
}

// After a save, the next sheet offers the saved key at once, as a sheet does after a
// restart.
TEST_F(PaneQml, TheNextSheetOffersTheKeyJustSaved)
{
    click(find(root(), "addModelButton"));
    QQuickItem* sheet = findInWindow(view.get(), "modelCreateView");
    ASSERT_TRUE(sheet);
    click(find(sheet, "apiKeyField"));
    typeText(view.get(), "sk-saved");
    QQuickItem* primary = find(sheet, "primaryButton");
    click(primary);
    ASSERT_TRUE(testsupport::waitFor([&] { return primary->property("text").toString() == "Save Model"; }));
    click(primary);
    ASSERT_TRUE(testsupport::waitFor([&] { return !findInWindow(view.get(), "modelCreateView"); }));
    settle(200);

    click(find(root(), "addModelButton"));
    sheet = findInWindow(view.get(), "modelCreateView");
    ASSERT_TRUE(sheet);
    // The key may reach the field after the sheet has opened, so the text is polled instead of
    // read once.
    EXPECT_TRUE(testsupport::waitFor([&] {
        return find(sheet, "apiKeyField")->property("text").toString() == "sk-saved";
    })) << find(sheet, "apiKeyField")->property("text").toString().toStdString();
}

// A voice model saved through the sheet shows as a card on the voice tab the pane is on;
// its key is not offered to the next sheet.
TEST_F(PaneQml, AVoiceModelSavedThroughTheSheetShowsOnTheVoiceTab)
{
    click(find(root(), "addModelButton"));
    QQuickItem* sheet = findInWindow(view.get(), "modelCreateView");
    ASSERT_TRUE(sheet);
    // The model picker's list, by keyboard: Whisper is the last of OpenAI's models.
    click(find(sheet, "modelPicker"));
    settle(200);
    // Four presses move the choice four entries down from where the list opens. The check of
    // selectedModelId below stops the test if the list's order or length changes, before a wrong
    // model is saved.
    for (int i = 0; i < 4; ++i)
        QTest::keyClick(view.get(), Qt::Key_Down);
    QTest::keyClick(view.get(), Qt::Key_Return);
    settle(200);
    QObject* vm = sheet->property("viewModel").value<QObject*>();
    ASSERT_EQ(vm->property("selectedModelId").toString(), "whisper-1");
    click(find(sheet, "apiKeyField"));
    typeText(view.get(), "sk-voice");
    QQuickItem* primary = find(sheet, "primaryButton");
    click(primary);
    ASSERT_TRUE(testsupport::waitFor([&] { return primary->property("text").toString() == "Save Model"; }));
    click(primary);
    ASSERT_TRUE(testsupport::waitFor([&] { return !findInWindow(view.get(), "modelCreateView"); }));
    ASSERT_TRUE(testsupport::waitFor([&] { return manager->customVoiceModels().size() == 1; }));
    settle(300);
    bool listed = false;
    for (QQuickItem* item : findAll(root(), "cardName"))
        listed = listed || item->property("text").toString() == "Whisper";
    EXPECT_TRUE(listed);
    // The next sheet does not offer the voice model's key: keys come from language models.
    bool keysRead = false;
    // Without this wait an empty key field could merely mean that the keys had not been read yet.
    // Once the callback has run, and the stored "sk-voice" is confirmed, empty means the key was
    // deliberately not offered.
    manager->whenKeysRead(manager.get(), [&] { keysRead = true; });
    ASSERT_TRUE(testsupport::waitFor([&] { return keysRead; }));
    EXPECT_EQ(keychain.secrets().value(manager->customVoiceModels().first().id), "sk-voice");
    click(find(root(), "addModelButton"));
    sheet = findInWindow(view.get(), "modelCreateView");
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->property("viewModel").value<QObject*>()->property("apiKey").toString(), "");
    EXPECT_EQ(find(sheet, "apiKeyField")->property("text").toString(), "");
}

TEST_F(PaneQml, DownloadGoesArrowStopDeleteAndCancelBringsTheArrowBack)
{
    QByteArray body(64 * 1024, 'm');
    // The hub answers 404 for this file, so the download has to succeed from the download host's
    // route alone.
    files.route("HEAD", "/ggerganov/whisper.cpp/resolve/main/ggml-tiny.bin?download=true", {404});
    files.route("GET", "/files/ggml-tiny.bin", {200, {}, body, true, -1, 0, 2048, 40});
    QQuickItem* tiny = card("tiny");
    ASSERT_TRUE(tiny);
    QQuickItem* symbol = find(tiny, "stateSymbol");
    QQuickItem* ring = find(tiny, "progressRing");
    EXPECT_EQ(symbol->property("name").toString(), "arrow.down.circle.fill");
    EXPECT_EQ(ring->property("progress").toDouble(), 0.0);

    click(find(tiny, "stateControl"));
    ASSERT_TRUE(testsupport::waitFor([&] { return ring->property("progress").toDouble() > 0.1; }));
    EXPECT_EQ(symbol->property("name").toString(), "stop.circle");
    const double early = ring->property("progress").toDouble();
    // A second, higher reading proves that the ring advances during the transfer: if the first was
    // 0.12, this waits for more than 0.22.
    ASSERT_TRUE(testsupport::waitFor([&] { return ring->property("progress").toDouble() > early + 0.1; }));
    ASSERT_TRUE(testsupport::waitFor([&] { return find(tiny, "deleteIcon")->isVisible(); }));
    EXPECT_FALSE(find(tiny, "stateControl")->isVisible());
    EXPECT_TRUE(QFile::exists(Model::tiny().localPath()));

    // Hovering the delete icon turns it red; the file stays after "Cancel".
    QQuickItem* deleteIcon = find(tiny, "deleteIcon");
    hover(deleteIcon);
    EXPECT_TRUE(deleteIcon->property("deleteIsHovered").toBool());
    // The colour is compared exactly, so it must have reached its final value first.
    settle(300);
    EXPECT_EQ(deleteIcon->property("symbolColor").value<QColor>(), QColor("#ff3b30"));
    hover(find(root(), "addModelButton"));
    EXPECT_FALSE(deleteIcon->property("deleteIsHovered").toBool());
    click(deleteIcon);
    click(findInWindow(view.get(), "deleteCancelButton"));
    EXPECT_TRUE(QFile::exists(Model::tiny().localPath()));
    click(deleteIcon);
    settle(300);
    click(findInWindow(view.get(), "deleteConfirmButton"));
    // Checked without waiting: the file must be gone by the time the click on the confirm button
    // returns.
    EXPECT_FALSE(QFile::exists(Model::tiny().localPath()));
    EXPECT_EQ(symbol->property("name").toString(), "arrow.down.circle.fill");

    // A cancelled download: the arrow again, with an empty ring.
    files.route("GET", "/files/ggml-tiny.bin", {200, {}, body, true, -1, 0, 1024, 100});
    click(find(tiny, "stateControl"));
    // Some progress must be visible before the next click, because the same control starts a
    // download when idle and stops it when one is running.
    ASSERT_TRUE(testsupport::waitFor([&] { return ring->property("progress").toDouble() > 0.01; }));
    click(find(tiny, "stateControl"));
    ASSERT_TRUE(testsupport::waitFor([&] { return !manager->isDownloading("tiny"); }));
    settle();
    EXPECT_EQ(symbol->property("name").toString(), "arrow.down.circle.fill");
    EXPECT_EQ(ring->property("progress").toDouble(), 0.0);
    // Covers the whole test: neither the hub's 404, nor the deletion, nor the cancelled download
    // may raise an alert.
    EXPECT_TRUE(alerts.shown.isEmpty());
}
