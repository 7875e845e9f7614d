// The settings window offscreen, driven by mouse and keys, over a temporary config folder,
// application folder and settings file.
#include "SettingsFixture.h"
#include "UiTestSupport.h"

#include "core/Notifications.h"
#include "settings/LaunchOnLogin.h"
#include "support/AccessibleListItems.h"

#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QQmlProperty>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

using settingstest::Fixture;

namespace {

// Items by object name through the visual tree (delegates have no QObject parent).
void collect(QQuickItem* from, const QString& name, QList<QQuickItem*>& out)
{
    // A null start counts as an empty tree. An item is added before its children, so the first
    // match in the list is the one nearest the start along the first branch that has it.
    if (!from)
        return;
    if (from->objectName() == name)
        out << from;
    for (QQuickItem* child : from->childItems())
        collect(child, name, out);
}

// The members are destroyed in reverse order: the shown window first, then the engine its items
// were made in, then the model they read from. Declaring them in another order would leave items
// pointing at things already gone.
struct SettingsWindowTest : ::testing::Test {
    Fixture f;
    std::unique_ptr<QQmlEngine> engine = uitest::makeEngine();
    std::unique_ptr<NormalWindow> window;

    void SetUp() override
    {
        SettingsQml::prepareEngine(*engine);
        window.reset(makeNormalWindow(engine.get(), QStringLiteral("Settings"),
                                      SettingsQml::settingsView(f.window.get()), nullptr));
        // A failed assertion in SetUp keeps the test body from running, so the tests can use
        // root() without checking it.
        ASSERT_TRUE(window->rootObject());
        window->show();
        // Key events go to the item that has the focus, and that needs an active window.
        window->requestActivate();
        uitest::settle(100);
    }
    QQuickItem* root() { return window->rootObject(); }
    QList<QQuickItem*> items(const QString& name)
    {
        QList<QQuickItem*> out;
        collect(window->contentItem(), name, out); // the root and the popups' overlay
        return out;
    }
    // Takes the first match whether it is shown or not, which lets a test check that an item is
    // hidden. Gives null when there is none.
    QQuickItem* item(const QString& name)
    {
        const auto all = items(name);
        return all.isEmpty() ? nullptr : all.first();
    }
    // For names that more than one item can carry: hidden ones are passed over.
    QQuickItem* visibleItem(const QString& name)
    {
        for (QQuickItem* i : items(name))
            if (i->isVisible())
                return i;
        return nullptr;
    }
    // The point is in the target's own coordinates. A negative x, as in the default, means its
    // centre.
    void click(QQuickItem* target, QPointF at = {-1, -1})
    {
        ASSERT_TRUE(target);
        // Setting the variable saves a picture of the window before each click, named after the
        // target. A later click on the same target overwrites it.
        if (qEnvironmentVariableIsSet("SETTINGS_TEST_GRAB"))
            window->grabWindow().save(QStringLiteral("/tmp/settings-click-%1.png").arg(target->objectName()));
        if (at.x() < 0)
            at = QPointF(target->width() / 2, target->height() / 2);
        // The mouse event is sent to the window, so the item's point is turned into the window's
        // coordinates first.
        QTest::mouseClick(window.get(), Qt::LeftButton, {}, target->mapToScene(at).toPoint());
        uitest::settle(60);
    }
    void select(const char* tab) { click(item(QStringLiteral("sidebarRow_") + QLatin1String(tab))); }
    QString title() { return item(QStringLiteral("navigationTitle"))->property("text").toString(); }
    void typeText(const QString& text)
    {
        // The keys go to whatever has the focus, so a caller puts it in the field first. The text
        // has to be Latin-1, because each character is sent as one byte.
        for (QChar c : text)
            QTest::keyClick(window.get(), c.toLatin1());
        uitest::settle(30);
    }
    // Scrolls the pane so that the item is in view, then clicks it.
    void clickInPane(QQuickItem* target)
    {
        ASSERT_TRUE(target);
        // Climbs from the target to the nearest scrolling area. The class is asked for by name,
        // because Qt has no public C++ type for it. A target outside such an area is clicked where
        // it stands.
        QQuickItem* flick = target;
        while (flick && !flick->inherits("QQuickFlickable"))
            flick = flick->parentItem();
        if (flick) {
            const QPointF inContent
                = target->mapToItem(flick->property("contentItem").value<QQuickItem*>(), QPointF(0, 0));
            // The highest position that still fills the view, or 0 when the content is shorter
            // than the view, which keeps the clamp's bounds in order. An item at 900 in content of
            // 1200 with a view of 600 asks for 860 and gets 600; an item at 20 asks for -20 and
            // gets 0.
            const double maxY = std::max(0.0, flick->property("contentHeight").toDouble() - flick->height());
            flick->setProperty("contentY", std::clamp(inContent.y() - 40, 0.0, maxY));
            uitest::settle(30);
        }
        click(target);
    }
};

TEST_F(SettingsWindowTest, OpensOnModesAndTheHistoryRowKeepsTheSelection)
{
    EXPECT_EQ(title(), "Modes");
    ASSERT_TRUE(visibleItem(QStringLiteral("modesPane")));
    select("vocabulary");
    EXPECT_EQ(title(), "Vocabulary");
    // The History row calls the callback instead of selecting a tab, so the title and the model
    // both still name Vocabulary.
    select("history");
    EXPECT_EQ(f.historyOpenings, 1);
    EXPECT_EQ(title(), "Vocabulary");
    EXPECT_EQ(f.window->sidebar()->selectedTabID(), "vocabulary");
}

TEST_F(SettingsWindowTest, ArrowKeysSkipTheGapsAndTheHistoryRow)
{
    select("vocabulary");
    const QStringList expected{"Configuration", "Audio", "About"};
    // From Vocabulary at row 3 the key goes to rows 5, 6 and 9, past both gaps and the History
    // row.
    for (const QString& name : expected) {
        QTest::keyClick(window.get(), Qt::Key_Down);
        uitest::settle(30);
        EXPECT_EQ(title(), name);
    }
    // About is the last row, so one more press changes nothing. The three presses up then go
    // through 6 and 5 back to 3.
    QTest::keyClick(window.get(), Qt::Key_Down);
    EXPECT_EQ(title(), "About");
    QTest::keyClick(window.get(), Qt::Key_Up);
    QTest::keyClick(window.get(), Qt::Key_Up);
    QTest::keyClick(window.get(), Qt::Key_Up);
    uitest::settle(30);
    EXPECT_EQ(title(), "Vocabulary");
    // Passing over the History row must not open its window; only activating it does.
    EXPECT_EQ(f.historyOpenings, 0);
}

TEST_F(SettingsWindowTest, ModelsWithoutVoiceModelsShowsTheLanguageList)
{
    // One tab serves two lists, and this flag decides which of them the title names.
    f.window->sidebar()->setShowVoiceModels(false);
    f.window->sidebar()->setSelectedTabID(QStringLiteral("models"));
    uitest::settle(50);
    EXPECT_EQ(title(), "Language models");
    QQuickItem* pane = visibleItem(QStringLiteral("modelsPane"));
    ASSERT_TRUE(pane);
    // The fixture gives no pane of its own for the models tab, and the pane shown in its place
    // carries the title as its text.
    EXPECT_EQ(pane->property("text").toString(), "Language models");
}

// A settings window over the model, in an engine of its own.
struct ShownSettings {
    // Declared before the window, so that the window and its items are destroyed before the
    // engine.
    std::unique_ptr<QQmlEngine> engine = uitest::makeEngine();
    std::unique_ptr<NormalWindow> window;
    // The model is not owned and has to outlive this object. The window is built but not shown,
    // which is enough for tests that read properties and send no clicks.
    explicit ShownSettings(SettingsWindow* model)
    {
        SettingsQml::prepareEngine(*engine);
        window.reset(
            makeNormalWindow(engine.get(), QStringLiteral("Settings"), SettingsQml::settingsView(model), nullptr));
    }
};

TEST(SettingsWindowPanes, ModesAndModelsPanesComeFromTheirModules)
{
    Fixture f;
    // Replaces the fixture's window before a view is built on it. Both tabs load the same
    // component, so the message set through its initial properties is what tells them apart.
    f.window.reset(new SettingsWindow(
        SettingsWindow::Services{&f.settings,
                                 &f.shortcuts,
                                 &f.devices,
                                 {},
                                 {},
                                 {},
                                 true,
                                 QStringLiteral("2.0"),
                                 {QUrl(QStringLiteral("qrc:/Sayloft/Kit/PlaceholderView.qml")),
                                  {{QStringLiteral("message"), QStringLiteral("the modes list")}}},
                                 {QUrl(QStringLiteral("qrc:/Sayloft/Kit/PlaceholderView.qml")),
                                  {{QStringLiteral("message"), QStringLiteral("the model lists")}}}}));
    const ShownSettings shownWindow(f.window.get());
    NormalWindow* window = shownWindow.window.get();
    ASSERT_TRUE(window->rootObject());
    // Looks the pane up on each call, because a change of tab puts another item in the loader. An
    // empty string means that no pane was loaded.
    auto shown = [&] {
        auto* loader = uitest::findItem(window->rootObject(), QStringLiteral("paneLoader"));
        auto* pane = loader ? qvariant_cast<QQuickItem*>(loader->property("item")) : nullptr;
        return pane ? pane->property("message").toString() : QString();
    };
    EXPECT_EQ(shown(), "the modes list");
    f.window->sidebar()->setSelectedTabID(QStringLiteral("models"));
    uitest::settle(20);
    EXPECT_EQ(shown(), "the model lists");
    // An id that no tab has falls back to Modes for the pane as well as for the title.
    f.window->sidebar()->setSelectedTabID(QStringLiteral("no such tab"));
    uitest::settle(20);
    EXPECT_EQ(shown(), "the modes list");
}

// The window's tab and model list are bound both ways to the panes' properties of the same
// names: a modes pane that asks for the language models gets the AI Models pane on that
// list, and the models pane's own choice comes back to the window.
TEST(SettingsWindowPanes, TheModesPaneOpensTheModelsPaneOnTheListItAsksFor)
{
    // Has to live as long as the view: a pane's file is read when its tab is opened, so the models
    // file is still needed after the first pane is up.
    QTemporaryDir dir;
    const auto write = [&](const QString& name, const QByteArray& qml) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(qml);
        return QUrl::fromLocalFile(file.fileName());
    };
    // The property names are what the window binds to, so they have to match exactly. openModels
    // sets the list before the tab, so the models pane already finds the right list when it opens.
    const QUrl modes = write(QStringLiteral("FakeModes.qml"), R"(import QtQuick
Item {
    objectName: "fakeModes"
    property string selectedTabID
    property bool showVoiceModels: true
    function openModels(voice) { showVoiceModels = voice; selectedTabID = "models" }
})");
    const QUrl models = write(QStringLiteral("FakeModels.qml"), R"(import QtQuick
Item { objectName: "fakeModels"; property bool showVoiceModels: true })");
    Fixture f;
    f.window.reset(new SettingsWindow(SettingsWindow::Services{
        &f.settings, &f.shortcuts, &f.devices, {}, {}, {}, true, QStringLiteral("2.0"), {modes, {}}, {models, {}}}));
    const ShownSettings shownWindow(f.window.get());
    NormalWindow* window = shownWindow.window.get();
    ASSERT_TRUE(window->rootObject());
    // Fetched anew each time, since the pane from before a change of tab must not be used after
    // it.
    auto shown = [&] {
        auto* loader = uitest::findItem(window->rootObject(), QStringLiteral("paneLoader"));
        return loader ? qvariant_cast<QQuickItem*>(loader->property("item")) : nullptr;
    };
    auto title = [&] {
        return uitest::findItem(window->rootObject(), QStringLiteral("navigationTitle"))->property("text").toString();
    };
    SettingsSidebar* sidebar = f.window->sidebar();
    ASSERT_TRUE(shown());
    // The component sets no value of its own here, so "modes" can only have come from the window.
    EXPECT_EQ(shown()->property("selectedTabID").toString(), "modes");

    // A QML function without typed parameters takes each argument as a QVariant, so the bool is
    // passed as one.
    QMetaObject::invokeMethod(shown(), "openModels", Q_ARG(QVariant, false));
    uitest::settle(20);
    EXPECT_EQ(sidebar->selectedTabID(), "models");
    EXPECT_FALSE(sidebar->showVoiceModels());
    ASSERT_TRUE(shown());
    EXPECT_EQ(shown()->objectName(), "fakeModels");
    // The pane's own default is true, so false shows that the window's value was handed to it.
    EXPECT_FALSE(shown()->property("showVoiceModels").toBool());
    EXPECT_EQ(title(), "Language models");

    shown()->setProperty("showVoiceModels", true); // the pane's own picker
    uitest::settle(20);
    EXPECT_TRUE(sidebar->showVoiceModels());
    EXPECT_EQ(title(), "Voice models");
    // The pane has just written the property itself. It still has to follow the window afterwards,
    // which a plain QML binding replaced by an assignment would not do.
    sidebar->setShowVoiceModels(false);
    EXPECT_FALSE(shown()->property("showVoiceModels").toBool());

    sidebar->setSelectedTabID(QStringLiteral("modes"));
    uitest::settle(20);
    EXPECT_EQ(shown()->objectName(), "fakeModes");
    // This is a newly loaded modes pane with a default of true, and it takes over the false that
    // was set while the models pane was open.
    EXPECT_FALSE(shown()->property("showVoiceModels").toBool());
    EXPECT_EQ(title(), "Modes");
}

TEST_F(SettingsWindowTest, AdvancedFeaturesAddAndRemoveThreeGroups)
{
    select("configuration");
    // The groups are in the item tree even while hidden, so they can be found and asked for their
    // visibility before the switch is on.
    const QStringList groups{"appBehaviourGroup", "appFolderGroup", "textInputGroup"};
    for (const QString& g : groups)
        EXPECT_FALSE(item(g)->isVisible()) << g.toStdString();
    clickInPane(item(QStringLiteral("switch_showAdvancedFeatures")));
    EXPECT_TRUE(UserDefaults::current().boolValue(SettingsKey::showAdvancedFeatures));
    for (const QString& g : groups)
        EXPECT_TRUE(item(g)->isVisible()) << g.toStdString();
    // The groups have changed the height of the page, so the switch is looked up and scrolled to
    // again.
    clickInPane(item(QStringLiteral("switch_showAdvancedFeatures")));
    for (const QString& g : groups)
        EXPECT_FALSE(item(g)->isVisible()) << g.toStdString();
}

TEST_F(SettingsWindowTest, LaunchOnLoginAndErrorLoggingSwitches)
{
    select("configuration");
    // The login item's path below the fixture's temporary config folder.
    const QString entry = QDir(f.config.path()).filePath(QStringLiteral("autostart/sayloft.desktop"));
    QQuickItem* login = item(QStringLiteral("switch_launchOnLogin"));
    clickInPane(login);
    EXPECT_TRUE(QFileInfo::exists(entry));
    EXPECT_TRUE(login->property("checked").toBool());
    clickInPane(login);
    EXPECT_FALSE(LaunchOnLogin::isEnabled());
    // The switch has to follow the stored setting back as well; its own state is not enough to
    // show that the login item went.
    EXPECT_FALSE(login->property("checked").toBool());

    QSignalSpy tracking(&Notifications::hub(), &Notifications::toggleErrorTracking);
    QQuickItem* errors = item(QStringLiteral("switch_errorLoggingEnabled"));
    clickInPane(errors);
    EXPECT_TRUE(UserDefaults::current().boolValue(SettingsKey::errorLoggingEnabled));
    clickInPane(errors);
    EXPECT_FALSE(UserDefaults::current().boolValue(SettingsKey::errorLoggingEnabled));
    // One notification for each click. A second one for the same change would make the
    // error-report client switch twice.
    EXPECT_EQ(tracking.count(), 2);
}

TEST_F(SettingsWindowTest, RestoreDelayRowWritesNothingWhenItAppears)
{
    // The odd values are stored before the pane is opened, because filling the pickers is the
    // moment when a picker could write its own choice back.
    UserDefaults::current().setValue(SettingsKey::showAdvancedFeatures, true);
    UserDefaults::current().setValue(SettingsKey::restoreClipboardEnabled, true);
    UserDefaults::current().setValue(SettingsKey::restoreClipboardTimeDelay, 0.7);
    UserDefaults::current().setValue(SettingsKey::voiceModelActiveDelay, 45.0);
    select("configuration");
    uitest::settle(50);
    EXPECT_TRUE(item(QStringLiteral("restoreDelayRow"))->isVisible());
    // The value in force, shown as it is though no entry holds it.
    QQuickItem* restorePicker = item(QStringLiteral("restoreDelayPicker"));
    EXPECT_EQ(restorePicker->property("displayText").toString(), "0.7 seconds");
    // The voice picker shows its nearest fallback, "1 minute", for 45 seconds, and the checks
    // below see that 45 is still what is stored.
    EXPECT_EQ(item(QStringLiteral("voiceDelayPicker"))->property("displayText").toString(), "1 minute");
    EXPECT_EQ(UserDefaults::current().doubleValue(SettingsKey::restoreClipboardTimeDelay), 0.7);
    EXPECT_EQ(UserDefaults::current().doubleValue(SettingsKey::voiceModelActiveDelay), 45.0);
    // Another choice replaces it, and the value's own entry goes.
    QMetaObject::invokeMethod(restorePicker, "activated", Q_ARG(int, 4));
    uitest::settle(20);
    EXPECT_EQ(UserDefaults::current().doubleValue(SettingsKey::restoreClipboardTimeDelay), 2.0);
    EXPECT_EQ(restorePicker->property("displayText").toString(), "2 seconds");
    // There were nine entries while 0.7 was stored; with a value that has a fixed entry the list
    // is back to eight.
    EXPECT_EQ(restorePicker->property("count").toInt(), 8);
    // The row follows the setting while the pane is open, without a change of tab.
    UserDefaults::current().setValue(SettingsKey::restoreClipboardEnabled, false);
    uitest::settle(20);
    EXPECT_FALSE(item(QStringLiteral("restoreDelayRow"))->isVisible());
}

TEST_F(SettingsWindowTest, AShortcutRecordedWithKeysIsStoredAndDescribed)
{
    select("configuration");
    QQuickItem* recorder = item(QStringLiteral("recorder_changeMode"));
    // The click puts the recorder into its recording state; the next key combination then goes to
    // it.
    clickInPane(recorder);
    EXPECT_TRUE(recorder->property("recording").toBool());
    QTest::keyClick(window.get(), Qt::Key_J, Qt::ControlModifier | Qt::AltModifier);
    uitest::settle(50);
    EXPECT_EQ(f.registrar.shortcut(KeyboardManager::changeMode), (KeyCombo{'j', KeyCombo::Control | KeyCombo::Alt}));
    EXPECT_EQ(recorder->property("shortcutText").toString(), "Ctrl+Alt+J");
    // The menus take their text from the keyboard manager, and it is filled only because the fake
    // desktop accepts this key.
    EXPECT_EQ(f.keyboard.changeModeShortcutDescription(),
              KeyCombo({'j', KeyCombo::Control | KeyCombo::Alt}).description());
    clickInPane(item(QStringLiteral("reset_changeMode")));
    EXPECT_EQ(recorder->property("shortcutText").toString(), "Shift+Alt+K");
}

TEST_F(SettingsWindowTest, VocabularyCtrlReturnAddsAtTheEnd)
{
    // Saved before the tab is opened. It replaces the word a new settings folder starts with, so
    // the list begins at "first".
    f.settings.save({QStringLiteral("first")}, {});
    select("vocabulary");
    auto* field = item(QStringLiteral("newWordField"));
    // The field wraps the real editor, and the focus and the typed text belong to that inner item.
    auto* edit = qvariant_cast<QQuickItem*>(field->property("textEdit"));
    EXPECT_FALSE(item(QStringLiteral("addWordButton"))->isEnabled());
    QTest::keyClick(window.get(), Qt::Key_Return, Qt::ControlModifier); // empty: nothing
    EXPECT_EQ(f.settings.activeSettings().vocabulary, QStringList{"first"});
    edit->forceActiveFocus();
    typeText(QStringLiteral("Nadia"));
    EXPECT_TRUE(item(QStringLiteral("addWordButton"))->isEnabled());
    // The same keys did nothing while the field was empty. Now they add the word after "first" and
    // empty the editor.
    QTest::keyClick(window.get(), Qt::Key_Return, Qt::ControlModifier);
    uitest::settle(50);
    EXPECT_EQ(f.settings.activeSettings().vocabulary, (QStringList{"first", "Nadia"}));
    EXPECT_EQ(edit->property("text").toString(), "");
    EXPECT_TRUE(item(QStringLiteral("wordRow_1")));
    // Row names count from 0, so this removes "first" and leaves the word just added.
    click(item(QStringLiteral("removeWord_0")));
    EXPECT_EQ(f.settings.activeSettings().vocabulary, QStringList{"Nadia"});
}

TEST_F(SettingsWindowTest, VocabularyInAFolderThatCannotBeWrittenShowsTheError)
{
    // The file makes way for a folder of the same name with something in it, so the later save has
    // no place to write to.
    const QString file = QDir(f.appFolder()).filePath(QStringLiteral("settings/settings.json"));
    QFile::remove(file);
    QDir().mkpath(file + QStringLiteral("/blocker"));
    select("vocabulary");
    auto* edit = qvariant_cast<QQuickItem*>(item(QStringLiteral("newWordField"))->property("textEdit"));
    edit->forceActiveFocus();
    typeText(QStringLiteral("Nadia"));
    // The word is accepted by the field and the button is enabled; only the save behind the click
    // fails.
    click(item(QStringLiteral("addWordButton")));
    QQuickItem* error = item(QStringLiteral("saveError"));
    EXPECT_TRUE(error->isVisible());
    EXPECT_TRUE(error->property("text").toString().startsWith("Could not save settings"));
    EXPECT_EQ(edit->property("text").toString(), "Nadia") << "the field keeps its word";
}

TEST_F(SettingsWindowTest, ReplacementPanelCreatesAtTheTopAndClosesOnlyOutside)
{
    f.settings.save({}, {Replacement{"A", "one", "1"}});
    select("replacements");
    // The same keys have two uses: with the panel closed they open it for a new replacement, and
    // with it open they submit the draft.
    QTest::keyClick(window.get(), Qt::Key_Return, Qt::ControlModifier); // opens the panel
    uitest::settle(50);
    ASSERT_TRUE(f.window->replacements()->showSheet());
    auto* original = qvariant_cast<QQuickItem*>(item(QStringLiteral("originalField"))->property("textEdit"));
    auto* with = qvariant_cast<QQuickItem*>(item(QStringLiteral("withField"))->property("textEdit"));
    original->forceActiveFocus();
    typeText(QStringLiteral("brb"));
    QTest::keyClick(window.get(), Qt::Key_Return); // neither saves nor adds a line
    with->forceActiveFocus();
    typeText(QStringLiteral("be right back"));
    QTest::keyClick(window.get(), Qt::Key_Return, Qt::ControlModifier);
    uitest::settle(50);
    ASSERT_EQ(f.settings.activeSettings().replacements.size(), 2);
    // The draft goes above the stored "one". Its text is still exactly "brb", which shows that the
    // plain Return added no line.
    EXPECT_EQ(f.settings.activeSettings().replacements[0].original, "brb");
    EXPECT_TRUE(f.window->replacements()->showSheet()) << "drafting stays open";
    EXPECT_EQ(original->property("text").toString(), "");

    click(item(QStringLiteral("panelColumn")), QPointF(200, 400)); // inside the panel: stays open
    EXPECT_TRUE(f.window->replacements()->showSheet());
    click(item(QStringLiteral("dimmedArea")), QPointF(20, 300)); // the dimmed page: closes
    EXPECT_FALSE(f.window->replacements()->showSheet());

    // The new entry took row 0, so the stored "one" is now row 1.
    click(item(QStringLiteral("replacementRow_1")));
    ASSERT_TRUE(f.window->replacements()->isEditing());
    with->forceActiveFocus();
    // Only the draft is changed, and Escape closes the panel without submitting it.
    typeText(QStringLiteral("xyz"));
    QTest::keyClick(window.get(), Qt::Key_Escape);
    uitest::settle(50);
    EXPECT_FALSE(f.window->replacements()->showSheet());
    EXPECT_EQ(f.settings.activeSettings().replacements[1].with, "1") << "nothing saved";
}

TEST_F(SettingsWindowTest, ConfirmingAMoveThatFailsShowsAnAlert)
{
    // The folder group is among the advanced features, so without this setting its button would be
    // hidden and not found.
    UserDefaults::current().setValue(SettingsKey::showAdvancedFeatures, true);
    select("configuration");
    testsupport::TempFolder other;
    QFile plain(other.filePath(QStringLiteral("plain")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    // The button serves only as a starting point: askToMove belongs to the scroll view that forms
    // the pane, so the loop climbs to it.
    QQuickItem* pane = visibleItem(QStringLiteral("changeFolder"));
    while (pane && !pane->inherits("QQuickScrollView"))
        pane = pane->parentItem();
    ASSERT_TRUE(pane);
    // Hands over a path as if it had been picked, without a folder dialog. The path lies below a
    // plain file, where no folder can be made.
    QMetaObject::invokeMethod(pane, "askToMove", Q_ARG(QVariant, other.filePath(QStringLiteral("plain/below"))));
    uitest::settle(100);
    QQuickItem* confirm = visibleItem(QStringLiteral("alertAccept"));
    ASSERT_TRUE(confirm);
    // The first alert only asks. Accepting it starts the move, and its failure brings up the alert
    // whose text is read next.
    click(confirm);
    uitest::settle(100);
    QQuickItem* message = visibleItem(QStringLiteral("alertMessage"));
    ASSERT_TRUE(message);
    EXPECT_FALSE(message->property("text").toString().isEmpty());
    EXPECT_EQ(f.window->configuration()->appFolderPath(), f.appFolder());
}

} // namespace

// A pane's title is the window's (the vocabulary card repeats it), and its cards stand the title's margin clear of
// the sidebar and of the window's edge, at the window's opening width and a narrow one.
TEST_F(SettingsWindowTest, PanesHaveOneTitleAndTheirCardsStandClearOfTheSidebar)
{
    // The title is the text that must stand in the window's heading, and must not appear again
    // inside the pane when titledOnce is set.
    const struct {
        const char* tab;
        const char* title;
        bool titledOnce; // the vocabulary card keeps its own heading
    } panes[] = {
        {"configuration", "Configuration", true},
        {"vocabulary", "Vocabulary", false},
        {"audio", "Audio", true},
        {"replacements", "Text Replacements", true},
    };
    // Both widths are fixed before the first resize, so the first round really uses the opening
    // width.
    for (const int width : {window->width(), 620}) {
        window->resize(width, window->height());
        for (const auto& p : panes) {
            SCOPED_TRACE(testing::Message() << p.tab << " at " << width);
            select(p.tab);
            ASSERT_EQ(title(), p.title);
            QQuickItem* pane = item(QStringLiteral("paneLoader"));
            QQuickItem* heading = item(QStringLiteral("navigationTitle"));
            QQuickItem* column = visibleItem(QStringLiteral("settingsColumn"));
            ASSERT_TRUE(pane && heading && column);
            const qreal paneLeft = pane->mapToScene(QPointF(0, 0)).x();
            // The distance from the pane's left edge to the heading is the measure for the cards.
            // With the pane at 220 and the heading at 240 it is 20, and a card may start at 239.5
            // or further right; the half pixel allows for rounding.
            const qreal margin = heading->mapToScene(QPointF(0, 0)).x() - paneLeft;
            ASSERT_GT(margin, 0);
            ASSERT_FALSE(column->childItems().isEmpty());
            for (QQuickItem* card : column->childItems()) {
                if (!card->isVisible() || card->width() < 100)
                    continue; // spacers
                const QRectF frame = card->mapRectToScene(QRectF(0, 0, card->width(), card->height()));
                EXPECT_GE(frame.left() - paneLeft, margin - 0.5);
            }
            QList<QQuickItem*> inPane;
            // Needs a named function type because the lambda calls itself. It starts at the
            // loader, so the window's own heading is not among the items collected.
            std::function<void(QQuickItem*)> walk = [&](QQuickItem* i) {
                inPane << i;
                for (QQuickItem* c : i->childItems())
                    walk(c);
            };
            walk(pane);
            // Saving a picture does not create missing folders, so the folder is made first. The
            // tab and the width in the name keep the pictures apart.
            QDir().mkpath(QStringLiteral(SAYLOFT_SCREENSHOT_DIR "/settings"));
            window->grabWindow().save(
                QStringLiteral(SAYLOFT_SCREENSHOT_DIR "/settings/%1-%2.png").arg(QLatin1String(p.tab)).arg(width));
            // An item without a text property gives an empty string, which equals no title, so
            // every kind of item can be asked. Hidden and fully transparent items do not count.
            for (QQuickItem* i : inPane)
                if (p.titledOnce && i->isVisible() && i->opacity() > 0)
                    EXPECT_NE(i->property("text").toString(), QLatin1String(p.title)) << "the pane repeats its title";
        }
    }
}

// The settings column keeps its width in a narrow window and the pane scrolls sideways: no
// label of any pane is cut, at the window's opening width, at 620 and at a window barely
// wider than the sidebar.
TEST_F(SettingsWindowTest, NoLabelIsCutAtAnyWidth)
{
    // Brings the advanced groups into the page, so their labels are checked too.
    UserDefaults::current().setValue(SettingsKey::showAdvancedFeatures, true);
    // Gives both lists one entry, so that rows with text are among the labels checked.
    f.settings.save({QStringLiteral("Kubernetes")}, {Replacement{"A", "btw", "by the way"}});
    // Kept aside because the loop resizes the window.
    const int opening = window->width();
    for (const int width : {opening, 620, 400}) {
        window->resize(width, window->height());
        for (const char* tab : {"configuration", "vocabulary", "audio", "replacements", "about"}) {
            SCOPED_TRACE(testing::Message() << tab << " at " << width);
            select(tab);
            QQuickItem* column = visibleItem(QStringLiteral("settingsColumn"));
            ASSERT_TRUE(column);
            // The column is 518 wide at every window width: 550 less a margin of 16 on each side.
            // If it shrank with the window, labels would be squeezed instead of scrolled.
            EXPECT_EQ(column->width(), 550 - 2 * 16);
            // Compared with an empty list rather than counted, so a failure prints the texts that
            // were cut.
            EXPECT_EQ(uitest::cutTexts(item(QStringLiteral("paneLoader"))), QStringList());
            QDir().mkpath(QStringLiteral(SAYLOFT_SCREENSHOT_DIR "/settings"));
            // The "uncut-" prefix keeps these pictures from overwriting those of the title test,
            // which go to the same folder.
            window->grabWindow().save(
                QStringLiteral(SAYLOFT_SCREENSHOT_DIR "/settings/uncut-%1-%2.png").arg(QLatin1String(tab)).arg(width));
        }
    }
}

// The vocabulary's words and the stored replacements are list items named by their text.
TEST_F(SettingsWindowTest, ScreenReadersFindTheListRowsByTheirText)
{
    f.settings.save({QStringLiteral("Nadia"), QStringLiteral("Kubernetes")},
                    {Replacement{"A", "btw", "by the way"}, Replacement{"B", "Jon", "John"}});
    // The names are in row order. A replacement is read as its original, a comma and its new text,
    // so "btw" becomes "btw, by the way".
    const struct {
        const char* tab;
        QStringList names;
    } cases[] = {
        {"vocabulary", {"Nadia", "Kubernetes"}},
        {"replacements", {"btw, by the way", "Jon, John"}},
    };
    for (const auto& c : cases) {
        select(c.tab);
        QStringList names;
        // The search starts at the window and the names must match exactly, so a list item
        // elsewhere in the window would fail the case as surely as a missing row.
        testsupport::listItemNames(QAccessible::queryAccessibleInterface(window.get()), names);
        EXPECT_EQ(names, c.names) << c.tab;
    }
}
