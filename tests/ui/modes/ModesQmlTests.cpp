// The modes views rendered offscreen in a plain window and driven by mouse and keys, over
// a real mode manager and model manager in private folders; and their screenshots under
// the build folder (screenshots/modes).
#include "FakeDownloads.h"
#include "ModesTestSupport.h"
#include "ui/modes/ModelDownloadViewModel.h"
#include "ui/modes/ModeEditViewModel.h"
#include "ui/kit/Assets.h"
#include "ui/modes/ModesQml.h"
#include "ui/settings/SettingsWindow.h"
#include "settings/SettingsFixture.h"

#include <QDir>
#include <QQmlProperty>
#include <QElapsedTimer>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlExpression>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

using namespace std::chrono_literals;

namespace {

// Just the path: QImage::save does not create folders, so shot() and the settings window test call
// mkpath before they save.
const QString kShots = QStringLiteral(SAYLOFT_SCREENSHOT_DIR) + QStringLiteral("/modes");

// A fixed wait, not a condition. Callers read item state straight after it, so the time must cover
// whatever the input set off: 60 ms after a click, 150 ms where a popup opens or closes, 120 ms
// for a new window.
void settle(int ms = 60)
{
    testsupport::spin(std::chrono::milliseconds(ms));
}

// Every item below root (the window's overlay included when root is its content item).
void collect(QQuickItem* root, QList<QQuickItem*>& out)
{
    if (!root)
        return;
    // A parent goes in before its children and siblings keep their childItems() order, so find()
    // returns the outermost match first.
    out.append(root);
    for (QQuickItem* child : root->childItems())
        collect(child, out);
}

// isVisible() already takes hidden ancestors into account, but opacity() is the item's own, so a
// faded-out parent goes unnoticed. Null counts as not visible: an EXPECT_FALSE on a find() result
// passes both for a hidden item and for one that was never created.
bool reallyVisible(QQuickItem* item)
{
    return item && item->isVisible() && item->opacity() > 0;
}

// Shared ground for the tests below. A test first saves its modes, then calls show(), then acts
// through click(), choose() and typeText(), and checks both the items on screen and what the
// manager stored. The find helpers walk the window's item tree, so they need a window from show().
class ModesViews : public ModesFixture {
protected:
    void SetUp() override
    {
        ModesFixture::SetUp();
        ModesQml::prepareEngine(engine);
        // Three models get files here. Model::base() and Model::mediumDistil() are left out, and
        // the download tests rely on that to start from an idle view.
        touchModel(Model::small().fileName());
        touchModel(Model::smallEn().fileName());
        touchModel(Model::phi2().fileName());
        // The files were put there without the model manager's help, so it is told to look again
        // before a view asks for its state.
        models->refreshDownloadState();
    }
    void TearDown() override
    {
        // The window goes first because it owns the view, and the view holds plain pointers to the
        // managers, which belong to the base fixture. After this root would dangle, hence the
        // reset.
        window.reset();
        root = nullptr;
        ModesFixture::TearDown();
    }

    // Loads a view of Sayloft.Modes into a plain window of the given size.
    QQuickItem* show(const QString& type, const QVariantMap& properties, QSize size = {650, 1300})
    {
        // Replacing the window deletes an earlier one together with its view, so pointers from a
        // former show() are dead after this.
        window = std::make_unique<QQuickWindow>();
        window->resize(size);
        window->setColor(Qt::transparent);
        QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/Sayloft/Modes/%1.qml").arg(type)));
        if (component.isError()) {
            ADD_FAILURE() << component.errorString().toStdString();
            return nullptr;
        }
        // Initial properties are in place before creation completes, so required properties are
        // satisfied and onCompleted handlers can already use the managers.
        QObject* object = component.createWithInitialProperties(properties);
        if (!object) {
            ADD_FAILURE() << component.errorString().toStdString();
            return nullptr;
        }
        root = qobject_cast<QQuickItem*>(object);
        background = new QQuickItem(window->contentItem());
        // Two parents with two jobs: the visual parent gets the view drawn in the window, and the
        // QObject parent on the next line makes the window its owner. Without the second nobody
        // would delete the view, as the caller owns what a component creates.
        root->setParentItem(window->contentItem());
        root->setParent(window.get());
        root->setSize(size);
        window->show();
        settle(120);
        return root;
    }
    // The variants carry bare pointers. The fixture keeps ownership, so the view must be gone
    // before the managers are.
    QVariantMap managers() const
    {
        return {{"modeManager", QVariant::fromValue(manager.get())},
                {"modelManager", QVariant::fromValue(models.get())}};
    }
    // Searches the tree afresh on each call, since QML creates and drops items as pages change.
    // Hidden items are found too, and a missing name gives null, so a test asking whether
    // something is shown wraps the result in reallyVisible().
    QQuickItem* find(const QString& name) const
    {
        QList<QQuickItem*> all;
        collect(window->contentItem(), all);
        for (QQuickItem* i : all)
            if (i->objectName() == name)
                return i;
        return nullptr;
    }
    // Hidden matches are included, and so is the starting item itself. Tests take value(0) from
    // the result, which is null for an empty list and so reads as not visible.
    QList<QQuickItem*> findAll(const QString& name, QQuickItem* under = nullptr) const
    {
        QList<QQuickItem*> all, hits;
        collect(under ? under : window->contentItem(), all);
        for (QQuickItem* i : all)
            if (i->objectName() == name)
                hits.append(i);
        return hits;
    }
    // The shown item whose text property is exactly text.
    QQuickItem* findText(const QString& text) const
    {
        QList<QQuickItem*> all;
        collect(window->contentItem(), all);
        for (QQuickItem* i : all)
            if (reallyVisible(i) && i->property("text").toString() == text)
                return i;
        return nullptr;
    }
    // The press goes to the window at the item's centre, not to the item, so whatever lies on top
    // at that point receives it, as with a real mouse. The assertion leaves this helper alone: the
    // calling test is marked failed but runs on.
    void click(QQuickItem* item, Qt::MouseButton button = Qt::LeftButton)
    {
        ASSERT_TRUE(item);
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(window.get(), button, {}, centre.toPoint());
        settle();
    }
    // Opens a picker by mouse and clicks the entry shown as text.
    void choose(const QString& picker, const QString& text)
    {
        click(find(picker));
        settle(150);
        QQuickItem* entry = nullptr;
        QList<QQuickItem*> all;
        collect(window->contentItem(), all);
        // The picker itself may show the same text as one of its entries, so the match must also
        // be a delegate of the open list. With no break in the loop, the last match wins.
        for (QQuickItem* i : all)
            if (reallyVisible(i) && i->property("text").toString() == text && i->inherits("QQuickItemDelegate"))
                entry = i;
        ASSERT_TRUE(entry) << "no entry " << text.toStdString() << " in " << picker.toStdString();
        click(entry);
        settle(150);
    }
    // Keys go to the item that has the focus, so the caller must focus a field first. Characters
    // are sent one by one, giving one edit per character, and they must exist in Latin-1.
    void typeText(const QString& text)
    {
        for (QChar c : text)
            QTest::keyClick(window.get(), c.toLatin1());
        settle();
    }
    // Evaluated in the view's own QML context, where the name Theme resolves. shot() passes 1 for
    // light and 2 for dark, and 0 to lift the override.
    void appearance(int value)
    {
        QQmlExpression(qmlContext(root), root, QStringLiteral("Theme.appearanceOverride = %1").arg(value)).evaluate();
        settle(80);
    }
    // Saves two pictures per name: shot("list") writes list-light.png and list-dark.png. It spins
    // the event loop several times, so timers in the view move on meanwhile.
    void shot(const QString& name)
    {
        for (int dark : {0, 1}) {
            appearance(dark ? 2 : 1);
            window->setColor(dark ? QColor(0x2a, 0x2a, 0x2c) : QColor(0xec, 0xec, 0xec)); // the host window's
            settle(60);
            QDir().mkpath(kShots);
            const QImage image = window->grabWindow();
            ASSERT_FALSE(image.isNull());
            // The grab is painted over an opaque fill, so that see-through pixels take the window
            // colour in the saved file too.
            QImage out(image.size(), QImage::Format_ARGB32);
            out.fill(dark ? QColor(0x2a, 0x2a, 0x2c) : QColor(0xec, 0xec, 0xec));
            QPainter p(&out);
            p.drawImage(0, 0, image);
            p.end();
            EXPECT_TRUE(out.save(kShots + u'/' + name + (dark ? "-dark" : "-light") + ".png"));
        }
        // Puts back the state that show() left, so a shot in the middle of a test does not change
        // what follows.
        appearance(0);
        window->setColor(Qt::transparent);
    }
    // Saves a-notes, b-mail and c-chat, switches the loft mode on and makes b-mail active. Call it
    // before show(). The keys differ from the shown names on purpose: cards are found by key,
    // titles are compared with names.
    void threeModesAndLoft()
    {
        UserDefaults::current().setValue(SettingsKey::loftModeEnabled, true);
        Mode a = named("a-notes");
        a.name = "Notes";
        a.voiceModelID = "small.en";
        Mode b = named("b-mail");
        b.name = "Email";
        b.language = "de";
        // The one mode here with the language model switched on; the prompt page tests start from
        // it and its prompt text.
        b.languageModelEnabled = true;
        b.languageModelID = Model::phi2().id;
        b.prompt = "Write a friendly email from the dictated text.";
        Mode c = named("c-chat");
        c.name = "Chat";
        c.literalPunctuation = true;
        // example.com stands in both the applications and the sites, so that removing its chip can
        // be seen to clear the two lists together.
        c.activationApps = {"Text Editor", "example.com"};
        c.activationSites = {"example.com", "mail.example.org"};
        for (const Mode& m : {a, b, c})
            ASSERT_TRUE(manager->saveMode(m).ok());
        manager->setActiveMode("b-mail", false);
        // The modes were written through the manager, so the list model is refreshed to hold them
        // before a view shows it.
        manager->modeList()->refresh();
    }

    // Declared before the window so that it is destroyed after it: members go in reverse order,
    // and QML items must not outlive their engine.
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    // Owned by the window, not by this pointer. It is valid from a successful show() until
    // TearDown().
    QQuickItem* root = nullptr;
    QQuickItem* background = nullptr;
};

} // namespace

TEST_F(ModesViews, ListMarksTheActiveModeAndOpensTheEditors)
{
    threeModesAndLoft();
    ASSERT_TRUE(show("ModesView", managers()));
    EXPECT_EQ(find("title")->property("text").toString(), "Modes");
    // Badges of inactive cards may exist as hidden items, so the visible ones are counted, not the
    // matches. bool adds as 0 or 1.
    int badges = 0;
    for (QQuickItem* b : findAll("activeBadge"))
        badges += reallyVisible(b);
    EXPECT_EQ(badges, 1);
    EXPECT_TRUE(reallyVisible(findAll("activeBadge", find("modeCard_b-mail")).value(0)));
    // The loft mode has a card under its own key although it was never saved as a mode; its icon
    // tells it from an ordinary card such as a-notes.
    EXPECT_TRUE(reallyVisible(findAll("loftIcon", find("modeCard_" + ModeManager::loftModeKey())).value(0)));
    EXPECT_FALSE(reallyVisible(findAll("loftIcon", find("modeCard_a-notes")).value(0)));
    shot("list");

    click(find("modeCard_a-notes"));
    // The title serves as the sign of which page is open: the mode's name in the editor, "Modes"
    // back on the list.
    EXPECT_EQ(find("title")->property("text").toString(), "Notes");
    EXPECT_FALSE(reallyVisible(find("plusButton")));
    ASSERT_TRUE(find("modeForm"));
    // Shown because several modes exist. NoDangerZoneWithOneMode covers the opposite case.
    EXPECT_TRUE(reallyVisible(find("dangerZone")));
    click(find("backButton"));
    EXPECT_EQ(find("title")->property("text").toString(), "Modes");

    click(find("modeCard_" + ModeManager::loftModeKey()));
    EXPECT_TRUE(find("loftForm"));
    EXPECT_EQ(find("title")->property("text").toString(), "Loft");
    shot("loft-editor");
    click(find("backButton"));
    EXPECT_TRUE(reallyVisible(find("modesList")));
}

// In the settings window the pane's one title is the window's, beside the sidebar; the
// header card and the mode cards stand that title's margin clear of the sidebar.
TEST_F(ModesViews, InTheSettingsWindowOneTitleAndCardsClearOfTheSidebar)
{
    settingstest::Fixture settings; // its own application folder: the modes are written after it
    threeModesAndLoft();
    // Services holds pointers into the settings fixture, so that fixture is declared first and
    // outlives the model and the window.
    SettingsWindow::Services services{&settings.settings, &settings.shortcuts, &settings.devices};
    services.modesPane = {QUrl(QStringLiteral("qrc:/Sayloft/Modes/ModesView.qml")), managers()};
    SettingsWindow model(services);
    SettingsQml::prepareEngine(engine);
    // Declared after the model, so the window and its view are destroyed before the model they
    // show.
    std::unique_ptr<NormalWindow> host(
        makeNormalWindow(&engine, QStringLiteral("Settings"), SettingsQml::settingsView(&model), nullptr));
    ASSERT_TRUE(host->rootObject());
    host->setGeometry(QRect(0, 0, 750, 800));
    host->show();
    model.sidebar()->setSelectedTabID(QStringLiteral("modes"));
    settle(250);

    // Collected once, after the pane had time to load. The lambda below searches this snapshot, so
    // it would miss items created later.
    QList<QQuickItem*> all;
    collect(host->contentItem(), all);
    auto named = [&](const QString& name) -> QQuickItem* {
        for (QQuickItem* i : all)
            if (i->objectName() == name)
                return i;
        return nullptr;
    };
    QQuickItem* pane = named("paneLoader");
    QQuickItem* title = named("navigationTitle");
    ASSERT_TRUE(pane && title);
    ASSERT_TRUE(named("modesList")) << "the modes pane is not shown";
    EXPECT_EQ(title->property("text").toString(), "Modes");
    QList<QQuickItem*> inPane;
    collect(pane, inPane);
    // The window's title lies outside the pane, so a visible "Modes" inside it would be a second
    // title. Object names are gathered to make a failure say which item it was.
    QStringList modesTexts;
    for (QQuickItem* i : inPane)
        if (reallyVisible(i) && i->property("text").toString() == QLatin1String("Modes"))
            modesTexts << i->objectName();
    EXPECT_TRUE(modesTexts.isEmpty()) << "also titled Modes: " << modesTexts.join(", ").toStdString();

    const qreal paneLeft = pane->mapToScene(QPointF(0, 0)).x();
    // Everything is measured in scene coordinates from the pane's left edge. With the pane at 200
    // and the title at 220 the margin is 20: a card must then start between 219 and 221 and end at
    // least 20 before the pane's right edge.
    const qreal margin = title->mapToScene(QPointF(0, 0)).x() - paneLeft;
    // Without this a title flush with the sidebar would give a margin of 0, and cards touching the
    // sidebar would pass.
    ASSERT_GT(margin, 0);
    QStringList cards{"headerCard"};
    for (const char* key : {"a-notes", "b-mail", "c-chat"})
        cards << QStringLiteral("modeCard_%1").arg(QLatin1String(key));
    cards << "modeCard_" + ModeManager::loftModeKey();
    for (const QString& name : cards) {
        QQuickItem* card = named(name);
        ASSERT_TRUE(card && reallyVisible(card)) << name.toStdString();
        const QRectF frame = card->mapRectToScene(QRectF(0, 0, card->width(), card->height()));
        EXPECT_NEAR(frame.left() - paneLeft, margin, 1.0) << name.toStdString(); // the column may sit half a pixel in
        EXPECT_GE(paneLeft + pane->width() - frame.right(), margin) << name.toStdString();
    }

    QDir().mkpath(kShots);
    EXPECT_TRUE(host->grabWindow().save(kShots + QStringLiteral("/in-settings.png")));
}

TEST_F(ModesViews, ChooserCreateAtOnceSubmitsMessages)
{
    ASSERT_TRUE(manager->saveMode(named("a")).ok());
    manager->setActiveMode("a", false);
    manager->modeList()->refresh();
    ASSERT_TRUE(show("ModesView", managers()));
    click(find("plusButton"));
    ASSERT_TRUE(reallyVisible(find("createModeView")));
    // Messages is selected before anything is clicked; the later check after Cancel relies on this
    // same default.
    EXPECT_EQ(find("template_messages")->property("isSelected").toBool(), true);
    shot("chooser");
    click(find("template_email"));
    EXPECT_TRUE(find("template_email")->property("isSelected").toBool());
    EXPECT_FALSE(find("template_messages")->property("isSelected").toBool());
    click(find("cancelButton"));
    // Either outcome is accepted: the chooser may be gone from the tree or just hidden.
    EXPECT_FALSE(find("createModeView") && reallyVisible(find("createModeView")));

    // The second way into the chooser, by the list's own button. The email choice made before
    // Cancel must not have survived.
    click(find("createModeButton"));
    ASSERT_TRUE(find("createModeView"));
    EXPECT_TRUE(find("template_messages")->property("isSelected").toBool()); // starts over
    click(find("createButton"));
    EXPECT_EQ(find("title")->property("text").toString(), "Messages");
    EXPECT_TRUE(find("modeForm"));
    // Creating a mode opens its editor but leaves the active mode as it was.
    EXPECT_EQ(manager->activeModeKey(), "a");
    EXPECT_TRUE(manager->readMode("messages").has_value());
}

TEST_F(ModesViews, EditorPickersSwitchesAndPromptPage)
{
    threeModesAndLoft();
    ASSERT_TRUE(show("ModesView", managers()));
    click(find("modeCard_b-mail"));
    ASSERT_TRUE(find("voiceModelPicker"));
    EXPECT_TRUE(find("translateSwitch")->isEnabled());
    shot("editor-language-model-on");

    // Choosing the English model has knock-on effects: the language, saved as "de", now shows as
    // English, and translation, enabled a moment ago, is switched off.
    choose("voiceModelPicker", Model::smallEn().displayName());
    EXPECT_EQ(manager->readMode("b-mail")->voiceModelID, "small.en");
    EXPECT_EQ(find("languagePicker")->property("displayText").toString(), "English");
    EXPECT_FALSE(find("translateSwitch")->isEnabled());
    EXPECT_TRUE(reallyVisible(findAll("savedBadge").value(0)));

    // Realtime is refused for a local model: the switch shows off again.
    click(find("realtimeSwitch"));
    EXPECT_FALSE(find("realtimeSwitch")->property("checked").toBool());

    // The name field writes from the second character.
    QQuickItem* name = find("nameField");
    name->forceActiveFocus();
    // The caret goes to the end first, so that the key appends: "Email" becomes "Email!", and the
    // prompt page below takes its title from the new name.
    QTest::keyClick(window.get(), Qt::Key_End);
    QTest::keyClick(window.get(), Qt::Key_Exclam);
    settle();
    EXPECT_EQ(manager->readMode("b-mail")->name, "Email!");

    click(find("changePromptButton"));
    ASSERT_TRUE(reallyVisible(find("promptEditView")));
    EXPECT_EQ(find("promptTitle")->property("text").toString(), "Email! Prompt");
    EXPECT_TRUE(reallyVisible(find("emptyExamples")));
    shot("prompt-empty");

    // Typing into the prompt writes at each keystroke.
    QQuickItem* editor = find("promptEditor");
    // The editor wraps an inner text item and hands it out as a property. The inner one must have
    // the focus, or the keys would not reach the text.
    editor->property("textEdit").value<QQuickItem*>()->forceActiveFocus();
    // Control is needed here: End alone stops at the end of the line, while Ctrl+End reaches the
    // end of the whole prompt.
    QTest::keyClick(window.get(), Qt::Key_End, Qt::ControlModifier);
    // Read after focusing and moving the caret, so the difference counts the writes of the typing
    // alone.
    const int before = stateUpdates;
    typeText("xyz");
    settle();
    EXPECT_EQ(stateUpdates - before, 3); // one write per keystroke
    EXPECT_TRUE(manager->readMode("b-mail")->prompt.endsWith("xyz"));

    click(find("addExampleButton"));
    EXPECT_FALSE(reallyVisible(find("emptyExamples")));
    ASSERT_TRUE(find("example_0"));
    click(findAll("exampleHeader", find("example_0")).value(0)); // expand
    QQuickItem* input = findAll("exampleInput", find("example_0")).value(0);
    ASSERT_TRUE(input);
    input->property("textEdit").value<QQuickItem*>()->forceActiveFocus();
    typeText("hello");
    settle();
    EXPECT_EQ(manager->readMode("b-mail")->promptExamples.value(0).input, "hello");
    EXPECT_EQ(findAll("examplePreview", find("example_0")).value(0)->property("text").toString(), "hello");

    // Right click, "Duplicate": a copy on top.
    click(findAll("exampleHeader", find("example_0")).value(0), Qt::RightButton);
    settle(150);
    // Each item shows its image beside its text.
    for (const auto& [item, symbol] :
         {std::pair{"duplicateItem", "plus.rectangle.on.rectangle"}, std::pair{"deleteItem", "trash"}}) {
        // icon.source is a member of a grouped property, which QObject::property() cannot reach by
        // a dotted name; QQmlProperty can.
        const QUrl source = QQmlProperty::read(find(item), "icon.source").toUrl();
        // Host and path of the image URL together name the symbol, for example "symbol/" followed
        // by "trash".
        EXPECT_EQ(source.host() + source.path(), QStringLiteral("symbol/") + QLatin1String(symbol)) << item;
        const QImage image = Assets::symbolImage(QLatin1String(symbol), Qt::black, QSize(16, 16));
        // The right name does not prove there is a picture behind it, so the symbol is drawn and
        // its non-transparent pixels counted. More than 12 of a 16 by 16 image, 256 pixels, must
        // be painted.
        int painted = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                painted += qAlpha(image.pixel(x, y)) > 0;
        EXPECT_GT(painted, 12) << symbol << " has no artwork";
    }
    click(find("duplicateItem"));
    // With the copy there are two examples, numbered by position from 0, so example_1 appears for
    // the first time.
    ASSERT_TRUE(find("example_1"));
    EXPECT_EQ(findAll("examplePreview", find("example_0")).value(0)->property("text").toString(), "hello");
    shot("prompt-examples");

    // Back leaves the prompt page, then the editor.
    click(find("backButton"));
    EXPECT_FALSE(reallyVisible(find("promptEditView")));
    EXPECT_TRUE(reallyVisible(find("modeForm")));
    click(find("backButton"));
    EXPECT_EQ(find("title")->property("text").toString(), "Modes");
}

TEST_F(ModesViews, EditorRowsActivationAndDangerZone)
{
    threeModesAndLoft();
    ASSERT_TRUE(show("ModesView", managers()));
    click(find("modeCard_c-chat"));
    EXPECT_TRUE(reallyVisible(find("literalPunctuationRow")));
    EXPECT_TRUE(reallyVisible(find("chips")));
    shot("editor-language-model-off");

    // Sites: trimmed and lowercased; Return in an empty field adds nothing.
    click(find("addSitesButton"));
    QQuickItem* field = find("siteField");
    ASSERT_TRUE(reallyVisible(field));
    field->forceActiveFocus();
    // Spaces at both ends and capitals inside, to be stored as "news.example.net" after the two
    // existing sites.
    typeText("  News.Example.NET ");
    QTest::keyClick(window.get(), Qt::Key_Return);
    settle();
    EXPECT_EQ(field->property("text").toString(), "");
    // The field was emptied by the first Return, so this one submits nothing and the list checked
    // below must still have three entries.
    QTest::keyClick(window.get(), Qt::Key_Return);
    settle();
    EXPECT_EQ(manager->readMode("c-chat")->activationSites,
              (QStringList{"example.com", "mail.example.org", "news.example.net"}));
    EXPECT_TRUE(reallyVisible(find("activationMessage")));
    shot("activation-chips");

    // Removing a chip removes that text from both lists in one write.
    QQuickItem* chip = find("chip_example.com");
    ASSERT_TRUE(chip);
    // Taken just before the click, so that clearing two lists must show up as a single state
    // update.
    const int before = stateUpdates;
    click(findAll("removeChip", chip).value(0));
    EXPECT_EQ(stateUpdates - before, 1);
    EXPECT_EQ(manager->readMode("c-chat")->activationSites, (QStringList{"mail.example.org", "news.example.net"}));
    EXPECT_EQ(manager->readMode("c-chat")->activationApps, QStringList{"Text Editor"});

    // Switched off, the literal-punctuation row goes.
    QQuickItem* row = find("literalPunctuationRow");
    // The switch has no object name to look for, so it is found by its class among the items of
    // the row.
    QList<QQuickItem*> all;
    collect(row, all);
    QQuickItem* toggle = nullptr;
    for (QQuickItem* i : all)
        if (i->inherits("QQuickSwitch"))
            toggle = i;
    click(toggle);
    EXPECT_FALSE(reallyVisible(find("literalPunctuationRow")));
    EXPECT_FALSE(manager->readMode("c-chat")->literalPunctuation);

    // Delete, confirmed.
    click(find("deleteButton"));
    settle(150);
    ASSERT_TRUE(findText("Are you sure?"));
    EXPECT_TRUE(findText("This will permanently delete the Chat mode"));
    shot("delete-alert");
    QQuickItem* accept = nullptr;
    // Several alerts may sit in the tree with the same button name; the visible one belongs to the
    // alert that is open.
    for (QQuickItem* i : findAll("alertAccept"))
        if (reallyVisible(i))
            accept = i;
    ASSERT_TRUE(accept);
    EXPECT_EQ(accept->property("text").toString(), "Delete");
    EXPECT_EQ(accept->property("color").value<QColor>(), QColor("#ff3b30")) << "a destructive button";
    click(accept);
    EXPECT_FALSE(manager->readMode("c-chat").has_value());
    EXPECT_EQ(find("title")->property("text").toString(), "Modes");
}

TEST_F(ModesViews, ApplicationPickerAddsOnlyTheUsersChoice)
{
    // Desktop entries in the private XDG data folders.
    testsupport::TempFolder systemData;
    const QByteArray previousDirs = qgetenv("XDG_DATA_DIRS");
    qputenv("XDG_DATA_DIRS", systemData.path().toUtf8());
    const QString apps = QDir(qEnvironmentVariable("XDG_DATA_HOME")).filePath("applications");
    QDir().mkpath(apps);
    for (const char* name : {"Mail", "Editor"}) {
        // File names are in lower case while the Name entry is not: mail.desktop holds "Mail". The
        // checks below show that the entry's name is what gets stored.
        QFile file(QDir(apps).filePath(QString(name).toLower() + ".desktop"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("[Desktop Entry]\nType=Application\nName=") + name + "\n");
    }
    ASSERT_TRUE(manager->saveMode(named("only")).ok());
    manager->modeList()->refresh();
    ASSERT_TRUE(show("ModesView", managers()));
    click(find("modeCard_only"));
    click(find("addAppsButton"));
    ASSERT_TRUE(reallyVisible(find("appPicker")));
    EXPECT_EQ(find("appPicker")->property("count").toInt(), 2);
    EXPECT_TRUE(manager->readMode("only")->activationApps.isEmpty()); // showing it adds nothing
    choose("appPicker", "Mail");
    EXPECT_EQ(manager->readMode("only")->activationApps, QStringList{"Mail"});
    EXPECT_TRUE(reallyVisible(find("chip_Mail")));

    // "Download Models" opens the models tab on its voice models.
    QList<QQuickItem*> links;
    collect(window->contentItem(), links);
    for (QQuickItem* i : links)
        if (reallyVisible(i) && i->property("text").toString() == "Download Models")
            click(i);
    // The link works through properties of the view's root: the tab to select and the flag for the
    // voice models part of it.
    EXPECT_EQ(root->property("selectedTabID").toString(), "models");
    EXPECT_TRUE(root->property("showVoiceModels").toBool());
    qputenv("XDG_DATA_DIRS", previousDirs);
}

TEST_F(ModesViews, NoDangerZoneWithOneMode)
{
    ASSERT_TRUE(manager->saveMode(named("only")).ok());
    manager->modeList()->refresh();
    ASSERT_TRUE(show("ModesView", managers()));
    click(find("modeCard_only"));
    ASSERT_TRUE(find("modeForm"));
    // Passes whether the zone is hidden or not created, which is why the form's presence is
    // asserted first.
    EXPECT_FALSE(reallyVisible(find("dangerZone")));
}

TEST_F(ModesViews, DownloadViewFacesAndTaps)
{
    ASSERT_TRUE(show("ModelDownloadView", {{"modelManager", QVariant::fromValue(models.get())}, {"modelID", "base"}},
                     {350, 300}));
    FakeDownloads downloads(Model::base());
    auto* vm = root->property("viewModel").value<ModelDownloadViewModel*>();
    ASSERT_TRUE(vm);
    // From here the view model reads progress from the fake and sends its taps there, so a state
    // can be set by hand and no network is involved.
    vm->setSource(&downloads);
    settle();
    EXPECT_EQ(find("downloadTitle")->property("text").toString(), "Download " + Model::base().name + " model");
    // Text cut to one line would be about as tall as the title; more than twice that height means
    // it ran over several lines.
    EXPECT_GT(find("downloadMessage")->height(), 2 * find("downloadTitle")->height()); // wraps, not cut
    // One row per face of the view. 0.999 still counts as running and can be cancelled; at 1.0 the
    // ring goes and a tap does nothing, written as an empty call list.
    const struct {
        double progress;
        const char* symbol;
        bool ring;
        const char* tap;
        const char* shot;
    } cases[] = {
        {0.0, "arrow.down.circle.fill", true, "download base", "download-idle"},
        {0.5, "stop.circle", true, "cancel base", "download-running"},
        {0.999, "stop.circle", true, "cancel base", nullptr},
        {1.0, "checkmark.circle", false, "", "download-complete"},
    };
    for (const auto& c : cases) {
        downloads.set(c.progress);
        // Cleared before the tap, so the list compared below holds the calls of this row alone.
        downloads.calls.clear();
        settle();
        EXPECT_EQ(find("downloadSymbol")->property("name").toString(), c.symbol) << c.progress;
        EXPECT_DOUBLE_EQ(find("downloadSymbol")->property("size").toDouble(), 64) << c.progress;
        EXPECT_EQ(reallyVisible(find("downloadRing")), c.ring) << c.progress;
        EXPECT_DOUBLE_EQ(find("downloadRing")->property("progress").toDouble(), c.progress);
        if (c.shot)
            shot(c.shot);
        click(find("downloadAction"));
        EXPECT_EQ(downloads.calls.join(","), c.tap) << c.progress;
    }
}

namespace {

// Serves one file over HTTP on 127.0.0.1, slowly: the body in small timed chunks.
class SlowFileServer : public QObject {
public:
    SlowFileServer(QByteArray body, int chunk, int delayMs)
        : body_(std::move(body))
        , chunk_(chunk)
        , delay_(delayMs)
    {
        // No port is given, so the system picks a free one; baseURL() reads it back.
        server_.listen(QHostAddress::LocalHost);
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            // One newConnection signal may stand for several waiting sockets, so the queue is
            // emptied.
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    // Replies once the blank line ending the request headers is seen, and once per
                    // socket: the answered mark keeps later data from starting a second body.
                    if (!socket->readAll().contains("\r\n\r\n") || socket->property("answered").toBool())
                        return;
                    socket->setProperty("answered", true);
                    ++requests;
                    // The stated length tells the client how much to expect, which a progress
                    // fraction needs. The connection is closed after the body, as announced.
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: "
                                  + QByteArray::number(body_.size()) + "\r\nConnection: close\r\n\r\n");
                    send(socket, 0);
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    QString baseURL() const { return QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort()); }
    // Counts answered requests, so a test can tell whether a tap led to a new download.
    int requests = 0;

private:
    // Sends one chunk and sets a timer for the next, so it never blocks the event loop. A body of
    // 96 KiB in 4 KiB chunks takes 24 rounds, at 15 ms about 360 ms. mid() shortens the last chunk
    // if the body ends inside it.
    void send(QTcpSocket* socket, qsizetype offset)
    {
        if (offset >= body_.size()) {
            // Bytes still waiting to be written are sent before the socket closes, so the tail of
            // the body is not lost.
            socket->disconnectFromHost();
            return;
        }
        socket->write(body_.mid(offset, chunk_));
        // A cancelled download closes the socket during the pause and it may be deleted by then.
        // The guard turns null in that case, and the state check covers a socket that is closed
        // but not yet deleted.
        QPointer<QTcpSocket> guard(socket);
        QTimer::singleShot(delay_, this, [this, guard, offset] {
            if (guard && guard->state() == QAbstractSocket::ConnectedState)
                send(guard, offset + chunk_);
        });
    }

    QTcpServer server_;
    QByteArray body_;
    int chunk_;
    int delay_;
};

} // namespace

TEST_F(ModesViews, DownloadViewRunsARealDownloadToTheEnd)
{
    const Model model = Model::mediumDistil(); // fetched from the download host only
    // Filled with a varying pattern, so that a missing or blank stretch fails the comparison at
    // the end. Values wrap at 256: i = 37 gives 259, stored as 3.
    QByteArray body(96 * 1024, '\0');
    for (int i = 0; i < body.size(); ++i)
        body[i] = char(i * 7);
    SlowFileServer server(body, 4 * 1024, 15);
    // Set before the view exists and before the first tap, so the download goes to the local
    // server.
    UserDefaults::current().setValue(SettingsKey::modelDownloadHost, server.baseURL());
    ASSERT_TRUE(show("ModelDownloadView", {{"modelManager", QVariant::fromValue(models.get())}, {"modelID", model.id}},
                     {350, 300}));
    EXPECT_EQ(find("downloadSymbol")->property("name").toString(), "arrow.down.circle.fill");

    // Started, then cancelled by the next tap while it runs: the arrow comes back.
    click(find("downloadAction"));
    // Waiting for some progress makes the second tap land in the middle of the transfer, where it
    // means cancel.
    ASSERT_TRUE(testsupport::waitFor([&] { return models->downloadProgress(model) > 0.05; }, 10s));
    EXPECT_EQ(find("downloadSymbol")->property("name").toString(), "stop.circle");
    click(find("downloadAction"));
    ASSERT_TRUE(testsupport::waitFor([&] { return models->downloadProgress(model) == 0; }, 10s));
    settle();
    EXPECT_EQ(find("downloadSymbol")->property("name").toString(), "arrow.down.circle.fill");
    // A cancelled download must leave nothing under the model's final name, or it would pass for a
    // complete one.
    EXPECT_FALSE(QFile::exists(model.localPath()));

    // Started again and run to the end: the ring fills, then the check mark.
    click(find("downloadAction"));
    double seen = 0;
    // The condition doubles as a sampler: at each poll it notes the largest ring value strictly
    // between 0 and 1. The check for more than 0.2 then proves that the ring moved during the
    // download and did not jump from empty to full.
    ASSERT_TRUE(testsupport::waitFor(
        [&] {
            const double ring = find("downloadRing")->property("progress").toDouble();
            if (ring > 0 && ring < 1)
                seen = std::max(seen, ring);
            return models->downloadProgress(model) == 1.0;
        },
        20s));
    settle();
    EXPECT_GT(seen, 0.2);
    EXPECT_EQ(find("downloadSymbol")->property("name").toString(), "checkmark.circle");
    EXPECT_FALSE(reallyVisible(find("downloadRing")));
    QFile file(model.localPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), body);
    click(find("downloadAction")); // ignored once complete
    // The cancelled run and the full one make two; a third would mean that the tap on the check
    // mark had started another download.
    EXPECT_EQ(server.requests, 2);
    EXPECT_EQ(models->downloadProgress(model), 1.0);
}

TEST_F(ModesViews, PromptPageTakesAClickAnywhereAndShowsSavedForThreeSeconds)
{
    threeModesAndLoft();
    ASSERT_TRUE(show("ModesView", managers()));
    click(find("modeCard_b-mail"));
    // A save in the mode editor just before: the prompt page starts without "Saved".
    choose("voiceModelPicker", Model::smallEn().displayName());
    ASSERT_TRUE(reallyVisible(findAll("savedBadge").value(0)));
    click(find("changePromptButton"));
    ASSERT_TRUE(reallyVisible(find("promptEditView")));
    QQuickItem* saved = find("promptSaved");
    ASSERT_TRUE(saved);
    EXPECT_FALSE(saved->property("shown").toBool());

    // A click low in the prompt box, below its text, then typing: the text goes in there.
    QQuickItem* editor = find("promptEditor");
    // The point is given in the editor's own coordinates and mapped to the window. No focus is
    // forced here, because the click itself has to bring it.
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, editor->mapToScene(QPointF(400, 185)).toPoint());
    settle();
    typeText("a");
    // The letter lands after the final full stop: a click below the text puts the caret at its
    // end.
    EXPECT_EQ(manager->readMode("b-mail")->prompt, "Write a friendly email from the dictated text.a");
    ASSERT_TRUE(saved->property("shown").toBool());
    // Started just after the save was seen. The shot and the waits below use up part of the time,
    // so later steps subtract what has already passed.
    QElapsedTimer clock;
    clock.start();
    shot("prompt-saved-focused");
    auto* vm = find("promptEditView")->property("viewModel").value<ModeEditViewModel*>();
    ASSERT_TRUE(vm);
    // The mode editor's own mark goes after 2 s; the page's stays until 3 s.
    ASSERT_TRUE(testsupport::waitFor([&] { return !vm->showSavedIndicator(); }, 3000ms));
    // Waits for what is left up to 2.7 s: with 2100 ms gone that is 600 ms, and with more than
    // 2700 gone it is 0, not a negative time. Checking at 2.7 s and 3.3 s leaves 300 ms of slack
    // on either side of the 3 s.
    settle(int(std::max<qint64>(0, 2700 - clock.elapsed())));
    EXPECT_TRUE(saved->property("shown").toBool()) << clock.elapsed() << " ms after the save";
    settle(int(std::max<qint64>(0, 3300 - clock.elapsed())));
    EXPECT_FALSE(saved->property("shown").toBool()) << clock.elapsed() << " ms after the save";
    EXPECT_FALSE(find("promptEditView")->property("showSavedIndicator").toBool());
}
