/*
 * Checks the path of a shortcut from stored setting to key grab and handler, and the path of
 * dictated text from characters to key events. The first tests stack a KeyboardManager on a
 * ShortcutRegistrar on a fake backend, so presses and refused grabs can be staged without a
 * desktop; what survives a relaunch lives in UserDefaults. Table tests then pin down which paste
 * keys a program gets and how combinations are stored, shown and mapped from Mac key codes. The
 * typing tests install a fake key input process-wide, run typeText, simulatePaste or simulateCopy,
 * and compare the recorded events one by one. Whatever a test installs globally has to be
 * uninstalled before it is destroyed.
 */
#include "context/KeyboardManager.h"
#include "platform/clipboard/Clipboard.h"
#include "platform/x11/FrontApp.h"
#include "settings/UserDefaults.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <xkbcommon/xkbcommon-keysyms.h>

namespace {

const KeyCombo altSpace{XKB_KEY_space, KeyCombo::Alt};
const KeyCombo escape{XKB_KEY_Escape, 0};
const KeyCombo altShiftK{XKB_KEY_k, KeyCombo::Alt | KeyCombo::Shift};

// The members are declared from the bottom layer up, because each object holds a plain pointer to
// the one before it. C++ destroys them in reverse, so the manager goes first and the backend last.
class KeyboardManagerTest : public ::testing::Test {
protected:
    // Stored shortcuts outlive the objects of a test, so without this reset a combination saved by
    // one test would count as the user's choice in the next.
    void SetUp() override { testsupport::resetUserDefaults(); }
    // A relaunch: fresh objects over the same stored settings.
    void launch()
    {
        // The old objects go from the top layer down: the manager uses the registrar, and the
        // registrar the backend. The old backend is destroyed by the assignment below, when
        // nothing points to it any more.
        manager.reset();
        registrar.reset();
        backend = std::make_unique<FakeGlobalShortcuts>();
        registrar = std::make_unique<ShortcutRegistrar>(backend.get());
        manager = std::make_unique<KeyboardManager>(registrar.get());
        manager->setupShortcuts();
    }
    std::unique_ptr<FakeGlobalShortcuts> backend;
    std::unique_ptr<ShortcutRegistrar> registrar;
    std::unique_ptr<KeyboardManager> manager;
};

// With nothing stored, setupShortcuts has to fill in each default itself. The stored and the shown
// forms differ: Alt+space is what is written to the settings, Alt+Space is what the user reads.
TEST_F(KeyboardManagerTest, FirstLaunchWritesEveryDefault)
{
    launch();
    EXPECT_EQ(registrar->shortcut(KeyboardManager::toggleRecording), altSpace);
    EXPECT_EQ(registrar->shortcut(KeyboardManager::cancelRecording), escape);
    EXPECT_EQ(registrar->shortcut(KeyboardManager::changeMode), altShiftK);
    EXPECT_EQ(registrar->shortcut(KeyboardManager::navigateUp), (KeyCombo{XKB_KEY_Up, 0}));
    EXPECT_EQ(registrar->shortcut(KeyboardManager::navigateDown), (KeyCombo{XKB_KEY_Down, 0}));
    EXPECT_EQ(registrar->shortcut(KeyboardManager::actionSubmit), (KeyCombo{XKB_KEY_Return, 0}));
    EXPECT_TRUE(manager->changeModeShortcutSet());
    EXPECT_EQ(UserDefaults::current().storedValue("toggleRecordingShortcut").toString(), "Alt+space");
    EXPECT_EQ(manager->toggleShortcutDescription(), "Alt+Space");
    EXPECT_EQ(manager->cancelShortcutDescription(), "Esc");
    EXPECT_EQ(manager->changeModeShortcutDescription(), "Shift+Alt+K");
}

// The three shortcuts changed here fare differently at the next launch. A removed toggle gets its
// default back, a removed mode shortcut stays removed, and a navigation key that was changed
// returns to its default.
TEST_F(KeyboardManagerTest, RemovedShortcutsAcrossRelaunch)
{
    launch();
    registrar->setShortcut(KeyboardManager::toggleRecording, std::nullopt);
    registrar->setShortcut(KeyboardManager::changeMode, std::nullopt);
    registrar->setShortcut(KeyboardManager::navigateUp, KeyCombo{XKB_KEY_w, KeyCombo::Control});
    // The descriptions are refreshed by hand after the registrar was changed directly. A removed
    // shortcut still shows its default text, unlike one whose grab was refused, which shows an
    // empty text.
    manager->updateShortcutDescriptions();
    EXPECT_EQ(manager->toggleShortcutDescription(), "Alt+Space"); // the fallback text
    EXPECT_EQ(manager->changeModeShortcutDescription(), "Shift+Alt+K");

    launch();
    EXPECT_EQ(registrar->shortcut(KeyboardManager::toggleRecording), altSpace);
    EXPECT_FALSE(registrar->shortcut(KeyboardManager::changeMode).has_value()); // stays removed
    // Ctrl+W was set before the relaunch, yet Up is back: setupShortcuts does not keep a changed
    // navigation key.
    EXPECT_EQ(registrar->shortcut(KeyboardManager::navigateUp), (KeyCombo{XKB_KEY_Up, 0}));
}

TEST_F(KeyboardManagerTest, CancelDescriptionAndHandlers)
{
    launch();
    registrar->setShortcut(KeyboardManager::cancelRecording, KeyCombo{XKB_KEY_Escape, KeyCombo::Shift});
    manager->updateShortcutDescriptions();
    EXPECT_EQ(manager->cancelShortcutDescription(), "Shift+Esc");

    int downs = 0, ups = 0, submits = 0;
    registrar->onKeyDown(KeyboardManager::toggleRecording, [&] { ++downs; });
    registrar->onKeyUp(KeyboardManager::toggleRecording, [&] { ++ups; });
    registrar->onKeyDown(KeyboardManager::actionSubmit, [&] { ++submits; });
    // This switches off submit along with the arrow keys, which is why Return below reaches no
    // handler. The toggle is not part of that group and keeps firing.
    manager->disableNavigationShortcuts();
    backend->press(altSpace);
    backend->release(altSpace);
    EXPECT_EQ(downs, 1);
    EXPECT_EQ(ups, 1);

    // A disabled shortcut is not grabbed, does not fire and stays stored.
    backend->press(KeyCombo{XKB_KEY_Return, 0});
    EXPECT_EQ(submits, 0);
    EXPECT_FALSE(backend->isGrabbed(KeyCombo{XKB_KEY_Return, 0}));
    EXPECT_TRUE(registrar->shortcut(KeyboardManager::actionSubmit).has_value());
    manager->disableSubmitShortcut(); // already disabled: nothing changes
    // One enable is enough after two disables, so disabling is a state and not a count.
    manager->enableSubmitShortcut();
    backend->press(KeyCombo{XKB_KEY_Return, 0});
    EXPECT_EQ(submits, 1);

    // Changing the stored combination moves the grab.
    registrar->setShortcut(KeyboardManager::toggleRecording, KeyCombo{XKB_KEY_d, KeyCombo::Control});
    EXPECT_FALSE(backend->isGrabbed(altSpace));
    EXPECT_TRUE(backend->isGrabbed(KeyCombo{XKB_KEY_d, KeyCombo::Control}));
}

// The objects are built by hand instead of through launch(), because the refusal and the signal
// connection must both be in place before setupShortcuts runs.
TEST_F(KeyboardManagerTest, DefaultToggleHeldByTheDesktopFallsBackToCtrlAltSpace)
{
    const KeyCombo ctrlAltSpace{XKB_KEY_space, KeyCombo::Control | KeyCombo::Alt};
    backend = std::make_unique<FakeGlobalShortcuts>();
    backend->refused = {altSpace};
    registrar = std::make_unique<ShortcutRegistrar>(backend.get());
    manager = std::make_unique<KeyboardManager>(registrar.get());
    QList<QStringList> reports;
    QObject::connect(
        manager.get(), &KeyboardManager::shortcutNotInForce, manager.get(),
        [&](const QString& name, const QString& shortcut, const QString& reason, const QString& replacement) {
            reports.append({name, shortcut, reason, replacement});
        });
    manager->setupShortcuts();
    int downs = 0;
    registrar->onKeyDown(KeyboardManager::toggleRecording, [&] { ++downs; });

    EXPECT_EQ(registrar->activeShortcut(KeyboardManager::toggleRecording), ctrlAltSpace);
    EXPECT_EQ(manager->toggleShortcutDescription(), "Ctrl+Alt+Space"); // shown everywhere the shortcut is
    EXPECT_TRUE(manager->toggleShortcutInForce());
    EXPECT_EQ(UserDefaults::current().storedValue("toggleRecordingShortcut").toString(), "Alt+space"); // stored nowhere
    // ASSERT and not EXPECT, since the next check indexes into the list and must not run when it
    // is empty.
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports[0],
              (QStringList{"toggleRecording", "Alt+Space", "another program already uses it", "Ctrl+Alt+Space"}));
    EXPECT_EQ(manager->shortcutProblemText(KeyboardManager::toggleRecording),
              "The shortcut Alt+Space (start and stop recording) does not work: another program already uses it. "
              "Ctrl+Alt+Space is used instead.");
    backend->press(ctrlAltSpace);
    EXPECT_EQ(downs, 1);

    // Re-syncing (another handler, enable) neither grabs again nor reports again.
    registrar->onKeyUp(KeyboardManager::toggleRecording, [] {});
    registrar->enable({KeyboardManager::toggleRecording});
    EXPECT_EQ(reports.size(), 1);

    // Once the desktop lets go, the own combination is taken when asked for again.
    backend->refused.clear();
    registrar->setShortcut(KeyboardManager::toggleRecording, altSpace);
    registrar->setFallback(KeyboardManager::toggleRecording, altSpace, ctrlAltSpace);
    EXPECT_EQ(registrar->activeShortcut(KeyboardManager::toggleRecording), altSpace);
    EXPECT_FALSE(backend->isGrabbed(ctrlAltSpace));
    EXPECT_EQ(manager->toggleShortcutDescription(), "Alt+Space");
    EXPECT_EQ(manager->shortcutProblemText(KeyboardManager::toggleRecording), "");
}

// The fallback stands in for the default toggle only. A refused combination that the user picked
// is left without a grab, and its description becomes empty so that no key is shown that would do
// nothing.
TEST_F(KeyboardManagerTest, ChosenShortcutHeldElsewhereIsDeadAndShowsNoKey)
{
    const KeyCombo ctrlD{XKB_KEY_d, KeyCombo::Control};
    launch();
    // The refusals start only after launch(), and Escape is still reported below. Its grab is
    // therefore asked for by the later calls that add handlers, not during setup.
    backend->refused = {ctrlD, escape};
    QList<QStringList> reports;
    QObject::connect(
        manager.get(), &KeyboardManager::shortcutNotInForce, manager.get(),
        [&](const QString& name, const QString& shortcut, const QString& reason, const QString& replacement) {
            reports.append({name, shortcut, reason, replacement});
        });
    registrar->onKeyDown(KeyboardManager::toggleRecording, [] {});
    registrar->onKeyDown(KeyboardManager::cancelRecording, [] {});
    registrar->setShortcut(KeyboardManager::toggleRecording, ctrlD); // chosen by the user: no fallback
    EXPECT_FALSE(registrar->isActive(KeyboardManager::toggleRecording));
    EXPECT_FALSE(manager->toggleShortcutInForce());
    EXPECT_EQ(manager->toggleShortcutDescription(), "");
    EXPECT_EQ(manager->cancelShortcutDescription(), "");
    EXPECT_FALSE(backend->isGrabbed(KeyboardManager::fallbackToggleShortcut()));
    ASSERT_EQ(reports.size(), 2);
    EXPECT_EQ(reports[1], (QStringList{"toggleRecording", "Ctrl+D", "another program already uses it", ""}));

    // The recording-only shortcut is switched off and on at each recording: one report.
    for (int i = 0; i < 3; ++i) {
        // Disabling withdraws the request, so the description returns to Esc although the key is
        // still refused. Enabling asks again and fails again, but the same failure is not reported
        // twice: after three rounds there are still two reports.
        manager->disableCancelShortcut();
        EXPECT_EQ(manager->cancelShortcutDescription(), "Esc"); // not asked for: nothing failed
        manager->enableCancelShortcut();
    }
    EXPECT_EQ(reports.size(), 2);
    EXPECT_EQ(reports[0][0], "cancelRecording");
}

// URxvt and kitty have no categories, so the class or the identifier must be enough to recognise
// them. XTerm and Sakura both carry TerminalEmulator yet get different keys, so the category alone
// does not settle which. Mousepad shares GTK and Utility with Sakura and still counts as no
// terminal.
TEST(PasteKeysTest, TerminalsByClassIdAndCategory)
{
    struct Case {
        const char* wmClass;
        const char* identifier;
        QStringList categories;
        PasteKeys keys;
    } cases[] = {
        {"XTerm", "debian-xterm", {"System", "TerminalEmulator"}, PasteKeys::shiftInsert},
        {"URxvt", "URxvt", {}, PasteKeys::shiftInsert},
        {"Gnome-terminal", "org.gnome.Terminal", {}, PasteKeys::controlShiftV},
        {"kitty", "kitty", {}, PasteKeys::controlShiftV},
        {"Alacritty", "Alacritty", {}, PasteKeys::controlShiftV},
        {"org.wezfurlong.wezterm", "org.wezfurlong.wezterm", {}, PasteKeys::controlShiftV},
        {"Sakura", "sakura", {"GTK", "Utility", "TerminalEmulator", "System"}, PasteKeys::controlShiftV},
        {"Mousepad", "org.xfce.mousepad", {"GTK", "Utility", "TextEditor"}, PasteKeys::controlV},
        {"firefox-esr", "firefox-esr", {"Network", "WebBrowser"}, PasteKeys::controlV},
    };
    for (const auto& c : cases) {
        FrontApplication app;
        app.wmClassName = c.wmClass;
        app.wmClassInstance = QString(c.wmClass).toLower();
        app.identifier = c.identifier;
        app.categories = c.categories;
        EXPECT_EQ(pasteKeysFor(app), c.keys) << c.wmClass;
        // The two functions have to agree: a program is a terminal exactly when its paste keys are
        // something other than plain Ctrl+V.
        EXPECT_EQ(isTerminalEmulator(app), c.keys != PasteKeys::controlV) << c.wmClass;
    }
}

// Each row is checked in three directions: to storage, to display, and from storage back to the
// same combination. Stored text puts Alt before Shift, shown text Shift before Alt. The plus key
// is stored by name, which keeps it apart from the separator. Page Down is stored as Next because
// both names stand for the same keysym.
TEST(KeyComboTest, StorageAndDescriptionTable)
{
    struct Case {
        KeyCombo combo;
        const char* stored;
        const char* shown;
    } cases[] = {
        {{XKB_KEY_space, KeyCombo::Alt}, "Alt+space", "Alt+Space"},
        {{XKB_KEY_k, KeyCombo::Alt | KeyCombo::Shift}, "Alt+Shift+k", "Shift+Alt+K"},
        {{XKB_KEY_space, KeyCombo::Control | KeyCombo::Alt}, "Ctrl+Alt+space", "Ctrl+Alt+Space"},
        {{XKB_KEY_Escape, 0}, "Escape", "Esc"},
        {{XKB_KEY_F5, KeyCombo::Super}, "Super+F5", "Super+F5"},
        {{XKB_KEY_plus, KeyCombo::Control}, "Ctrl+plus", "Ctrl++"},
        {{XKB_KEY_Page_Down, 0}, "Next", "Page Down"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.combo.toStorageString(), c.stored);
        EXPECT_EQ(c.combo.description(), c.shown);
        EXPECT_EQ(KeyCombo::fromStorageString(c.stored), c.combo) << c.stored;
    }
    // Parsing is all or nothing: a missing key, an unknown modifier or an unknown key name gives
    // no combination at all, rather than one with the bad part dropped.
    for (const char* bad : {"", "Alt+", "Hyper+space", "Alt+nosuchkey"})
        EXPECT_FALSE(KeyCombo::fromStorageString(bad).has_value()) << bad;
}

// Option becomes Alt, but Command becomes Control and not Super, so Command+V arrives as Ctrl+V.
// 0xA0000 carries two flags at once, which come out as Alt and Shift. A key code without a
// counterpart gives nullopt.
TEST(MacKeysTest, DefaultsMapToLinuxKeys)
{
    EXPECT_EQ(MacKeys::toKeyCombo(49, MacKeys::optionFlag), altSpace);
    EXPECT_EQ(MacKeys::toKeyCombo(40, 0xA0000), altShiftK);
    EXPECT_EQ(MacKeys::toKeyCombo(9, MacKeys::commandFlag), (KeyCombo{XKB_KEY_v, KeyCombo::Control}));
    EXPECT_FALSE(MacKeys::toKeyCombo(999, 0).has_value());
}

// --- typing through a fake key input

class TypingTest : public ::testing::Test {
protected:
    // Each stroke is a key code followed by the codes of the keys held around it, so H is key 43
    // with 50 held. A character without a stroke here counts as untypeable, and some tests below
    // depend on such gaps.
    void SetUp() override
    {
        // A small US-like layout: shift is 50, return 36, control 37.
        input.setStroke(XKB_KEY_H, {43, {50}});
        input.setStroke(XKB_KEY_i, {31, {}});
        input.setStroke(XKB_KEY_exclam, {10, {50}});
        input.setStroke(XKB_KEY_a, {38, {}});
        input.setStroke(XKB_KEY_b, {56, {}});
        input.setStroke(XKB_KEY_c, {54, {}});
        input.setStroke(XKB_KEY_f, {41, {}});
        input.setStroke(XKB_KEY_e, {26, {}});
        input.setStroke(XKB_KEY_v, {55, {}});
        input.setStroke(XKB_KEY_at, {24, {108}}); // AltGr+q
        input.setStroke(XKB_KEY_Return, {36, {}});
        KeyInput::install(&input);
    }
    // The installed pointer leads to a member of this fixture, which is destroyed after each test,
    // so it has to be withdrawn first.
    void TearDown() override { KeyInput::install(nullptr); }

    // typeText reports its end through a callback, so this waits for it before reading the events.
    // The events add up over calls: a test that types more than once must clear the input in
    // between.
    std::vector<FakeKeyInput::Event> type(const QString& text, TypingOutcome* outcome = nullptr)
    {
        std::optional<TypingOutcome> result;
        typeText(text, [&](TypingOutcome o) { result = o; });
        EXPECT_TRUE(testsupport::waitFor([&] { return result.has_value(); }));
        if (outcome && result)
            *outcome = *result;
        return input.events();
    }
    using E = FakeKeyInput::Event;
    FakeKeyInput input;
};

TEST_F(TypingTest, ShiftedCharactersPressShiftAroundTheKey)
{
    // H gives four events, i two and ! four. Shift is released after H and pressed anew for the
    // exclamation mark, so it is never held while i is typed.
    const std::vector<E> expected{{50, true},  {43, true}, {43, false}, {50, false}, {31, true},
                                  {31, false}, {50, true}, {10, true},  {10, false}, {50, false}};
    EXPECT_EQ(type("Hi!"), expected);
}

TEST_F(TypingTest, LineBreaksAreShiftReturnWhateverTheLineEnding)
{
    // Two events for a, four for Shift+Return, two for b. The pair \r\n has to count as one break;
    // taken as two it would add four more events.
    const std::vector<E> expected{{38, true},  {38, false}, {50, true}, {36, true},
                                  {36, false}, {50, false}, {56, true}, {56, false}};
    for (const char* text : {"a\nb", "a\r\nb", "a\rb"}) {
        input.clear();
        EXPECT_EQ(type(text), expected) << text;
    }
}

TEST_F(TypingTest, AltGrCharactersHoldTheLevel3Key)
{
    const std::vector<E> expected{{108, true}, {24, true}, {24, false}, {108, false}};
    EXPECT_EQ(type("@"), expected);
}

// The decision is made for the text as a whole before any key goes out. In "café" the first three
// letters have keys, yet none of them is pressed; otherwise the paste would repeat what had
// already been typed.
TEST_F(TypingTest, UntypeableTextIsPastedWhole)
{
    // é has no key here, nor has a tab or an emoji: nothing is typed, Ctrl+V is sent.
    const std::vector<E> paste{{37, true}, {55, true}, {55, false}, {37, false}};
    for (const char* text : {"café", "a\tb", "hi 🙂"}) {
        input.clear();
        // Starts at a value the test does not expect, so the check below fails if the outcome is
        // never set.
        TypingOutcome outcome = TypingOutcome::typed;
        EXPECT_EQ(type(QString::fromUtf8(text), &outcome), paste) << text;
        EXPECT_EQ(outcome, TypingOutcome::pasted);
    }
}

TEST_F(TypingTest, EmptyTextPostsNothingAndCallsAreNotMixed)
{
    TypingOutcome outcome = TypingOutcome::typed;
    // The callback arrives for empty text too, with an outcome of its own, so a caller waiting for
    // it is not left hanging.
    EXPECT_TRUE(type("", &outcome).empty());
    EXPECT_EQ(outcome, TypingOutcome::empty);

    int done = 0;
    // The second call is made without waiting for the first. Four letters give eight events, so
    // the first eight must all be key 38 and the next eight all key 56; interleaved calls would
    // mix them.
    typeText("aaaa", [&](TypingOutcome) { ++done; });
    typeText("bbbb", [&](TypingOutcome) { ++done; });
    ASSERT_TRUE(testsupport::waitFor([&] { return done == 2; }));
    const auto events = input.events();
    ASSERT_EQ(events.size(), 16u);
    for (size_t i = 0; i < 8; ++i)
        EXPECT_EQ(events[i].keycode, 38);
    for (size_t i = 8; i < 16; ++i)
        EXPECT_EQ(events[i].keycode, 56);
}

TEST_F(TypingTest, PasteAndCopyUseTheLayoutsKeyOrTheDefault)
{
    simulatePaste();
    simulateCopy();
    const std::vector<E> expected{{37, true}, {55, true}, {55, false}, {37, false},
                                  {37, true}, {54, true}, {54, false}, {37, false}};
    EXPECT_EQ(input.events(), expected);
    EXPECT_EQ(input.refreshes, 2); // the layout is read again for every keystroke

    FakeKeyInput bare; // a layout without any "v"
    KeyInput::install(&bare);
    simulatePaste();
    // The first event is Control going down, the second the paste key. With no stroke for v in
    // this layout, key code 55 is used as the default.
    EXPECT_EQ(bare.events()[1], (E{55, true}));
    // The local input is about to be destroyed, so the fixture's own is put back first.
    KeyInput::install(&input);
}

// Shift+Insert pastes the primary selection: when the clipboard's text could not be put
// there, no keystroke goes out, for it would paste what the user had selected.
TEST_F(TypingTest, NoShiftInsertGoesOutWhenThePrimarySelectionCannotBeLent)
{
    // Only a front program that takes Shift+Insert brings the primary selection into play, hence
    // an XTerm here.
    FakeFrontAppProvider front;
    FrontApplication xterm;
    xterm.wmClassName = QStringLiteral("XTerm");
    xterm.identifier = QStringLiteral("debian-xterm");
    front.front = xterm;
    FrontAppProvider::install(&front);
    FakeClipboard clipboard;
    Clipboard::install(&clipboard);
    clipboard.copyTextExternally(QStringLiteral("café au lait")); // é has no key here
    clipboard.primary = QStringLiteral("the user's selection");
    input.setStroke(XKB_KEY_Insert, {118, {}});
    // The pass that succeeds runs first and overwrites the primary selection, so it restores the
    // user's text at its end for the refused pass. Both ways to a paste are tried each time:
    // directly, and through typeText with a text that cannot be typed.
    for (const bool refused : {false, true}) {
        input.clear();
        clipboard.refuseWrites = refused;
        const auto keys = simulatePaste();
        const auto pasted = input.events();
        input.clear();
        TypingOutcome outcome = TypingOutcome::typed;
        const auto typed = type(QStringLiteral("café"), &outcome);
        if (refused) {
            EXPECT_FALSE(keys.has_value());
            EXPECT_TRUE(pasted.empty());
            EXPECT_TRUE(typed.empty());
            EXPECT_EQ(outcome, TypingOutcome::notPasted);
            EXPECT_EQ(clipboard.primary, "the user's selection");
        } else {
            EXPECT_EQ(keys, PasteKeys::shiftInsert);
            const std::vector<E> shiftInsert{{50, true}, {118, true}, {118, false}, {50, false}};
            EXPECT_EQ(pasted, shiftInsert);
            EXPECT_EQ(typed, shiftInsert);
            EXPECT_EQ(outcome, TypingOutcome::pasted);
            // The selection holds the clipboard's text, not the "café" given to typeText: the
            // paste sends what is already on the clipboard, so a caller has to put the text there
            // beforehand.
            EXPECT_EQ(clipboard.primary, "café au lait");
            clipboard.primary = QStringLiteral("the user's selection");
        }
    }
    // Both fakes are locals of this test, so they are withdrawn before they go out of scope. The
    // checks above are all EXPECT, which lets a failed one still reach these lines.
    Clipboard::install(nullptr);
    FrontAppProvider::install(nullptr);
}

} // namespace
