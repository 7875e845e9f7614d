// Real X server behaviour: grabs, XTest typing in several layouts, the clipboard and the
// active window. Runs under the headless session (Xvfb, openbox).
#include "context/ClipboardManager.h"
#include "context/KeyboardManager.h"
#include "platform/x11/Compositor.h"
#include "platform/x11/FrontApp.h"
#include "FrontWindowWait.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QPlainTextEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>
#include <thread>
#include <xcb/xcb.h>
#include <xkbcommon/xkbcommon-keysyms.h>

using namespace std::chrono_literals;

namespace {

bool run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    if (!testsupport::waitFor([&] { return p.state() == QProcess::NotRunning; }, 10s))
        return false;
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

bool runWithInput(const QString& program, const QStringList& args, const QByteArray& input)
{
    QProcess p;
    p.start(program, args);
    p.write(input);
    p.closeWriteChannel();
    if (!testsupport::waitFor([&] { return p.state() == QProcess::NotRunning; }, 10s))
        return false;
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// A selection ("primary", "clipboard") as another program reads it; the event loop runs
// meanwhile, so that this program can answer.
QString selectionText(const QString& selection)
{
    QProcess p;
    p.start("xclip", {"-selection", selection, "-o"});
    if (!testsupport::waitFor([&] { return p.state() == QProcess::NotRunning; }, 10s))
        return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

QString primarySelection()
{
    return selectionText("primary");
}

void setLayout(const QStringList& args)
{
    ASSERT_TRUE(run("setxkbmap", args)) << args.join(' ').toStdString();
    testsupport::spin(150ms); // let Qt see the new keymap
}

uint8_t key(uint32_t keysym)
{
    auto code = KeyInput::current().keycodeForKeysym(keysym);
    EXPECT_TRUE(code.has_value());
    return code.value_or(0);
}

class X11Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY")) << "run under scripts/headless-session";
        testsupport::resetUserDefaults();
        setLayout({"us"});
        KeyInput::current().refreshLayout();
    }
    void TearDown() override
    {
        if (!qEnvironmentVariableIsEmpty("DISPLAY")) {
            run("setxkbmap", {"us"});
            run("xset", {"r", "rate", "660", "25"});
        }
    }
};

// The session's window manager binds Alt+Space to its window menu; a private
// configuration without key bindings frees it while the test runs.
class WindowManagerKeysOff {
public:
    WindowManagerKeysOff()
    {
        const QString dir = qEnvironmentVariable("XDG_CONFIG_HOME", QDir::homePath() + "/.config") + "/openbox";
        QDir().mkpath(dir);
        path_ = dir + "/rc.xml";
        existed_ = QFile::exists(path_);
        if (!existed_) {
            QFile rc(path_);
            if (rc.open(QIODevice::WriteOnly))
                rc.write("<openbox_config xmlns=\"http://openbox.org/3.4/rc\"><keyboard/><mouse/></openbox_config>\n");
            rc.close();
            run("openbox", {"--reconfigure"});
            testsupport::spin(300ms);
        }
    }
    ~WindowManagerKeysOff()
    {
        if (!existed_) {
            QFile::remove(path_);
            run("openbox", {"--reconfigure"});
        }
    }

private:
    QString path_;
    bool existed_ = true;
};

TEST_F(X11Test, HeldShortcutGivesOnePressAndOneRelease)
{
    WindowManagerKeysOff freeAltSpace;
    X11GlobalShortcuts backend;
    ASSERT_TRUE(backend.isValid());
    ShortcutRegistrar registrar(&backend);
    KeyboardManager manager(&registrar);
    manager.setupShortcuts();
    int downs = 0, ups = 0;
    registrar.onKeyDown(KeyboardManager::toggleRecording, [&] { ++downs; });
    registrar.onKeyUp(KeyboardManager::toggleRecording, [&] { ++ups; });
    ASSERT_TRUE(registrar.isActive(KeyboardManager::toggleRecording));
    ASSERT_TRUE(run("xset", {"r", "on"}));
    ASSERT_TRUE(run("xset", {"r", "rate", "150", "40"})); // repeats well within the hold

    KeyInput& input = KeyInput::current();
    const uint8_t alt = key(XKB_KEY_Alt_L), space = key(XKB_KEY_space), numLock = key(XKB_KEY_Num_Lock);
    auto holdAltSpace = [&] {
        input.post(alt, true);
        input.post(space, true);
        testsupport::spin(500ms);
        input.post(space, false);
        input.post(alt, false);
        input.flush();
    };
    holdAltSpace();
    ASSERT_TRUE(testsupport::waitFor([&] { return ups == 1; }, 3s));
    testsupport::spin(100ms);
    EXPECT_EQ(downs, 1);
    EXPECT_EQ(ups, 1);

    // With NumLock on.
    input.post(numLock, true);
    input.post(numLock, false);
    holdAltSpace();
    ASSERT_TRUE(testsupport::waitFor([&] { return ups == 2; }, 3s));
    testsupport::spin(100ms);
    input.post(numLock, true);
    input.post(numLock, false);
    input.flush();
    EXPECT_EQ(downs, 2);
    EXPECT_EQ(ups, 2);

    // Released in the other order (Alt first) still ends push-to-talk.
    input.post(alt, true);
    input.post(space, true);
    testsupport::spin(50ms);
    input.post(alt, false);
    input.post(space, false);
    input.flush();
    ASSERT_TRUE(testsupport::waitFor([&] { return ups == 3; }, 3s));

    // Disabled: not called, still stored.
    registrar.disable({KeyboardManager::toggleRecording});
    holdAltSpace();
    testsupport::spin(300ms);
    EXPECT_EQ(downs, 3);
    EXPECT_EQ(ups, 3);
    EXPECT_TRUE(registrar.shortcut(KeyboardManager::toggleRecording).has_value());
}

// Another X client that holds a key combination on the root window, as a desktop's
// window manager or launcher does with Alt+Space.
class OtherClientGrab {
public:
    explicit OtherClientGrab(const KeyCombo& combo)
    {
        connection_ = xcb_connect(nullptr, nullptr);
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        keycode_ = key(combo.keysym);
        modifiers_ = uint16_t(combo.modifiers);
        for (int extra : {0, int(XCB_MOD_MASK_LOCK), int(XCB_MOD_MASK_2), int(XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2)}) {
            auto cookie = xcb_grab_key_checked(connection_, 1, root_, uint16_t(modifiers_ | extra), keycode_,
                                               XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
            if (xcb_generic_error_t* e = xcb_request_check(connection_, cookie)) {
                ok_ = false;
                free(e);
            }
        }
    }
    ~OtherClientGrab() { xcb_disconnect(connection_); }
    bool ok() const { return ok_; }

private:
    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = 0;
    uint8_t keycode_ = 0;
    uint16_t modifiers_ = 0;
    bool ok_ = true;
};

TEST_F(X11Test, AltSpaceHeldByAnotherClientFallsBackAndIsReported)
{
    WindowManagerKeysOff freeAltSpace;
    OtherClientGrab desktop(KeyCombo{XKB_KEY_space, KeyCombo::Alt});
    ASSERT_TRUE(desktop.ok());
    X11GlobalShortcuts backend;
    ASSERT_TRUE(backend.isValid());
    ShortcutRegistrar registrar(&backend);
    KeyboardManager manager(&registrar);
    QStringList report;
    QObject::connect(
        &manager, &KeyboardManager::shortcutNotInForce, &manager,
        [&](const QString& name, const QString& shortcut, const QString& reason, const QString& replacement) {
            report = {name, shortcut, reason, replacement};
        });
    manager.setupShortcuts();
    int downs = 0;
    registrar.onKeyDown(KeyboardManager::toggleRecording, [&] { ++downs; });

    EXPECT_EQ(report,
              (QStringList{"toggleRecording", "Alt+Space", "another program already uses it", "Ctrl+Alt+Space"}));
    EXPECT_EQ(manager.toggleShortcutDescription(), "Ctrl+Alt+Space");

    // The fallback works as the shortcut.
    KeyInput& input = KeyInput::current();
    const uint8_t ctrl = key(XKB_KEY_Control_L), alt = key(XKB_KEY_Alt_L), space = key(XKB_KEY_space);
    for (uint8_t k : {ctrl, alt, space})
        input.post(k, true);
    for (uint8_t k : {space, alt, ctrl})
        input.post(k, false);
    input.flush();
    EXPECT_TRUE(testsupport::waitFor([&] { return downs == 1; }, 3s));
}

// A grab the server refuses is checked with a round trip, which reads the events that came
// before its answer: a press read so still reaches the shortcut, with no further event to
// wake the connection.
TEST_F(X11Test, APressReadWhileAGrabIsRefusedStillArrives)
{
    WindowManagerKeysOff freeKeys;
    const KeyCombo taken{XKB_KEY_F10, KeyCombo::Alt};
    OtherClientGrab desktop(taken);
    ASSERT_TRUE(desktop.ok());
    X11GlobalShortcuts backend;
    ASSERT_TRUE(backend.isValid());
    const KeyCombo shortcut{XKB_KEY_j, KeyCombo::Control | KeyCombo::Alt};
    ASSERT_TRUE(backend.grab(shortcut));
    int presses = 0;
    QObject::connect(&backend, &X11GlobalShortcuts::pressed, &backend, [&](const KeyCombo& c) {
        if (c == shortcut)
            ++presses;
    });
    KeyInput& input = KeyInput::current();
    const uint8_t ctrl = key(XKB_KEY_Control_L), alt = key(XKB_KEY_Alt_L), j = key(XKB_KEY_j);
    for (uint8_t k : {ctrl, alt, j})
        input.post(k, true);
    input.flush(); // the server has sent the press
    EXPECT_FALSE(backend.grab(taken));
    // The connection's socket holds nothing more: only the grab itself can hand the press on.
    EXPECT_EQ(presses, 1) << "the press waits for the next event on the connection";
    for (uint8_t k : {j, alt, ctrl})
        input.post(k, false);
    input.flush();
}

class TypingWindow {
public:
    TypingWindow()
    {
        edit.resize(400, 200);
        edit.show();
        edit.activateWindow();
        edit.setFocus();
        EXPECT_TRUE(testsupport::waitFor([&] { return edit.hasFocus() && QApplication::activeWindow() == &edit; }, 5s));
        testsupport::spin(200ms);
    }
    QString text() const { return edit.toPlainText().replace(QChar::LineSeparator, '\n'); }
    QPlainTextEdit edit;
};

TEST_F(X11Test, TypingFollowsTheLayout)
{
    const QString typed = QString::fromUtf8("Hallo, Welt! (x@y.de) [1+1=2]\n");
    const QString accented = QString::fromUtf8("Hallo, Welt! café\n");
    for (const QStringList& layout : {QStringList{"us"}, QStringList{"de"}, QStringList{"us", "-variant", "dvorak"}}) {
        SCOPED_TRACE(layout.join(' ').toStdString());
        setLayout(layout);
        TypingWindow window;

        std::optional<TypingOutcome> outcome;
        typeText(typed, [&](TypingOutcome o) { outcome = o; });
        ASSERT_TRUE(testsupport::waitFor([&] { return outcome.has_value(); }, 10s));
        EXPECT_EQ(*outcome, TypingOutcome::typed);
        EXPECT_TRUE(testsupport::waitFor([&] { return window.text() == typed; }, 3s)) << window.text().toStdString();

        // None of these layouts has a key for "é": the text is pasted whole.
        window.edit.clear();
        copyToClipboard(accented);
        outcome.reset();
        typeText(accented, [&](TypingOutcome o) { outcome = o; });
        ASSERT_TRUE(testsupport::waitFor([&] { return outcome.has_value(); }, 10s));
        EXPECT_EQ(*outcome, TypingOutcome::pasted);
        EXPECT_TRUE(testsupport::waitFor([&] { return window.text() == accented; }, 3s)) << window.text().toStdString();
    }
}

TEST_F(X11Test, PasteUsesTheKeyThatYieldsV)
{
    setLayout({"us", "-variant", "dvorak"});
    KeyInput::current().refreshLayout();
    EXPECT_EQ(KeyInput::current().keycodeForKeysym(XKB_KEY_v), 60);
    TypingWindow window;
    copyToClipboard("pasted in dvorak");
    simulatePaste();
    EXPECT_TRUE(testsupport::waitFor([&] { return window.text() == "pasted in dvorak"; }, 3s))
        << window.text().toStdString();
}

TEST_F(X11Test, OwnWritesAreNoCopiesOfTheUser)
{
    ClipboardManager manager;
    QStringList seen;
    manager.startObserving([&](const QString& t) { seen << t; });
    const auto waitForCopies = [&](int n) {
        return testsupport::waitFor(
            [&] {
                manager.checkClipboard();
                return seen.size() >= n;
            },
            5s);
    };
    // Another program copies: the user's copy.
    ASSERT_TRUE(runWithInput("xclip", {"-selection", "clipboard", "-i"}, "from the terminal"));
    ASSERT_TRUE(waitForCopies(1));
    EXPECT_EQ(seen.last(), "from the terminal");

    // The program's own paste of a result and its restore are not.
    const ClipboardSnapshot saved = saveClipboard();
    copyToClipboard("dictated result");
    EXPECT_EQ(readClipboardText(), "dictated result");
    restoreClipboard(saved);
    testsupport::spin(300ms);
    manager.checkClipboard();
    EXPECT_EQ(seen.size(), 1) << seen.join(" | ").toStdString();

    // The same text copied again by another program is a new copy.
    ASSERT_TRUE(runWithInput("xclip", {"-selection", "clipboard", "-i"}, "dictated result"));
    ASSERT_TRUE(waitForCopies(2)) << seen.join(" | ").toStdString();
    EXPECT_EQ(seen.last(), "dictated result");
    manager.stopObserving();
}

TEST_F(X11Test, CopiedImageSurvivesADictationBitForBit)
{
    QImage image(37, 23, QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgba(x * 7, y * 11, (x * y) % 256, 200));
    QTemporaryDir dir;
    const QString path = dir.filePath("copied.png");
    ASSERT_TRUE(image.save(path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray original = file.readAll();

    ClipboardManager manager; // counts from the current state
    // Another program copies the image (xclip keeps serving it in the background). Its
    // foreground process may exit before its background one holds the selection, and a
    // change the previous copy left is no sign of this one: the image is waited for.
    ASSERT_TRUE(run("xclip", {"-selection", "clipboard", "-t", "image/png", "-i", path}));
    const auto offersImage = [] {
        for (const auto& [format, bytes] : saveClipboard().formats)
            if (format == QLatin1String("image/png"))
                return true;
        return false;
    };
    ASSERT_TRUE(testsupport::waitFor(
        [&] {
            manager.checkClipboard();
            return manager.changeCount() > 0 && offersImage();
        },
        10s));

    const ClipboardSnapshot saved = saveClipboard();
    copyToClipboard("dictated text");
    EXPECT_EQ(readClipboardText(), "dictated text");
    const qint64 count = manager.changeCount();
    restoreClipboard(saved);
    manager.checkClipboard();
    EXPECT_EQ(manager.changeCount(), count); // our own writes are no copies

    QProcess out;
    out.start("xclip", {"-selection", "clipboard", "-t", "image/png", "-o"});
    ASSERT_TRUE(testsupport::waitFor([&] { return out.state() == QProcess::NotRunning; }, 10s));
    EXPECT_EQ(out.readAllStandardOutput(), original);
}

// The owners of the selections, asked on a connection of the test's own.
class SelectionOwners {
public:
    SelectionOwners()
        : c_(xcb_connect(nullptr, nullptr))
    {
        auto* reply = xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, 9, "CLIPBOARD"), nullptr);
        if (reply)
            clipboard_ = reply->atom;
        free(reply);
    }
    ~SelectionOwners() { xcb_disconnect(c_); }
    xcb_window_t owner(QClipboard::Mode mode)
    {
        const xcb_atom_t selection = mode == QClipboard::Selection ? xcb_atom_t(XCB_ATOM_PRIMARY) : clipboard_;
        auto* reply = xcb_get_selection_owner_reply(c_, xcb_get_selection_owner(c_, selection), nullptr);
        const xcb_window_t window = reply ? reply->owner : XCB_NONE;
        free(reply);
        return window;
    }

private:
    xcb_connection_t* c_;
    xcb_atom_t clipboard_ = XCB_ATOM_NONE;
};

QString selectionName(QClipboard::Mode mode)
{
    return mode == QClipboard::Selection ? "primary" : "clipboard";
}

// Another program (xclip, with the server's current time) takes the selection from qtOwner
// while this program handles no X event: Qt's time is older than the selection's, and the
// server refuses the next write Qt stamps with it.
void takeSelectionBehindQtsBack(SelectionOwners& owners, QClipboard::Mode mode, xcb_window_t qtOwner)
{
    std::this_thread::sleep_for(5ms); // a server time later than Qt's last event
    QProcess xclip;
    xclip.start("xclip", {"-selection", selectionName(mode), "-i"});
    xclip.write("copied by another program");
    xclip.closeWriteChannel();
    ASSERT_TRUE(xclip.waitForFinished(10000)); // waits without running the event loop
    for (int i = 0; i < 500 && owners.owner(mode) == qtOwner; ++i)
        std::this_thread::sleep_for(10ms);
    ASSERT_NE(owners.owner(mode), qtOwner);
}

TEST_F(X11Test, AWriteTheServerRefusedIsRetriedWithAFreshTimeOrReportedAndLetGo)
{
    struct Installed : QtClipboard {
        Installed() { Clipboard::install(this); }
        ~Installed() override { Clipboard::install(nullptr); }
    } clipboard;
    SelectionOwners owners;
    const ClipboardSnapshot restored{{{"text/plain", "restored"}}};
    struct Case {
        const char* name;
        QClipboard::Mode mode;
        std::function<bool()> write;
        QString written; // what another program reads afterwards; none: nobody owns it
    };
    const QList<Case> cases{
        {"copy", QClipboard::Clipboard, [] { return copyToClipboard("dictated"); }, "dictated"},
        {"restore", QClipboard::Clipboard, [&] { return restoreClipboard(restored); }, "restored"},
        {"restore of nothing", QClipboard::Clipboard, [] { return restoreClipboard({}); }, QString()},
        {"primary", QClipboard::Selection, [&] { return clipboard.setPrimaryText("dictated"); }, "dictated"},
        {"restore of the primary", QClipboard::Selection, [&] { return clipboard.restorePrimary(restored); },
         "restored"},
    };
    for (const Case& c : cases) {
        for (const bool retry : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (retry ? ", retried" : ", not retried"));
            // This program owns the selection, and Qt has handled the X events of that.
            clipboard.setRetryRefusedWrites(true);
            ASSERT_TRUE(c.mode == QClipboard::Selection ? clipboard.setPrimaryText("earlier")
                                                        : clipboard.setText("earlier"));
            testsupport::spin(100ms);
            const xcb_window_t qtOwner = owners.owner(c.mode);
            ASSERT_NE(qtOwner, xcb_window_t(XCB_NONE));
            takeSelectionBehindQtsBack(owners, c.mode, qtOwner);
            const xcb_window_t otherOwner = owners.owner(c.mode);

            clipboard.setRetryRefusedWrites(retry);
            testsupport::LogCapture log(QtWarningMsg);
            // The write waits for the server's answers without an event loop of its own:
            // nothing posted before it runs until it has returned.
            bool eventHandled = false;
            QMetaObject::invokeMethod(
                qApp, [&eventHandled] { eventHandled = true; }, Qt::QueuedConnection);
            const bool written = c.write();
            EXPECT_FALSE(eventHandled) << "the write ran an event loop";
            ASSERT_TRUE(testsupport::waitFor([&] { return eventHandled; }, 5s));
            if (retry) {
                EXPECT_TRUE(written);
                if (c.written.isNull()) {
                    EXPECT_EQ(owners.owner(c.mode), xcb_window_t(XCB_NONE));
                } else {
                    EXPECT_EQ(selectionText(selectionName(c.mode)).toStdString(), c.written.toStdString());
                }
                continue;
            }
            // Refused and told: the other program's selection stays, and this program reads it
            // too instead of the text it meant to write.
            EXPECT_FALSE(written);
            EXPECT_EQ(owners.owner(c.mode), otherOwner);
            const QString qtReads = c.mode == QClipboard::Selection ? clipboard.primaryText() : clipboard.text();
            EXPECT_EQ(selectionText(selectionName(c.mode)).toStdString(), "copied by another program");
            EXPECT_EQ(qtReads.toStdString(), "copied by another program");
            if (c.mode == QClipboard::Clipboard) {
                EXPECT_TRUE(log.lines.contains("Failed to write objects to the clipboard"))
                    << log.lines.join(" | ").toStdString();
            }
        }
    }
    clipboard.setRetryRefusedWrites(true);
    EXPECT_TRUE(clipboard.setText("done"));
}

TEST_F(X11Test, FrontApplicationIsTheActiveWindowsProgram)
{
    testsupport::TempFolder data;
    QDir(data.path()).mkpath("applications");
    QFile entry(data.filePath("applications/sayloft-test-window.desktop"));
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    entry.write("[Desktop Entry]\nType=Application\nName=Test Window App\nIcon=/tmp/none.png\nStartupWMClass=");
    entry.write(QApplication::applicationName().toUtf8() + "\n");
    entry.close();
    const QByteArray old = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", data.path().toUtf8());

    EwmhFrontAppProvider provider;
    std::optional<FrontApplication> activated;
    QObject::connect(&provider, &FrontAppProvider::applicationActivated,
                     [&](const FrontApplication& a) { activated = a; });
    {
        TypingWindow window;
        ASSERT_TRUE(testsupport::waitFor(
            [&] {
                auto app = provider.frontmostApplication();
                return app && app->pid == QCoreApplication::applicationPid();
            },
            5s));
        const auto app = provider.frontmostApplication();
        EXPECT_EQ(app->name, "Test Window App");
        EXPECT_EQ(app->identifier, "sayloft-test-window");
        EXPECT_EQ(app->iconName, "/tmp/none.png");
        EXPECT_TRUE(testsupport::waitFor([&] { return activated.has_value(); }, 3s));
    }
    // The window is gone: whatever _NET_ACTIVE_WINDOW still says, nothing breaks.
    testsupport::spin(200ms);
    provider.frontmostApplication();
    qputenv("XDG_DATA_HOME", old);
}

// A terminal emulator running a shell that writes the first line it reads to a file.
class Terminal {
public:
    // commandArgs builds the terminal's arguments from the shell command.
    Terminal(const QString& program, const std::function<QStringList(const QString&)>& commandArgs)
    {
        output = dir.filePath("line.txt");
        const QString script = dir.filePath("read.sh");
        QFile f(script);
        if (f.open(QIODevice::WriteOnly))
            f.write(QStringLiteral("stty -echo\nIFS= read -r line\nprintf %s \"$line\" > '%1'\n").arg(output).toUtf8());
        f.close();
        process.start(program, commandArgs("sh " + script));
    }
    ~Terminal()
    {
        process.kill();
        process.waitForFinished(3000);
    }
    // The front application once the terminal's window is active.
    std::optional<FrontApplication> waitUntilActive(const QString& wmClass)
    {
        const auto front = waitForFrontWindowClass(wmClass, 10s);
        testsupport::spin(500ms); // the shell is reading
        return front;
    }
    QString line()
    {
        QFile f(output);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    QTemporaryDir dir;
    QString output;
    QProcess process;
};

TEST_F(X11Test, PasteReachesTerminals)
{
    struct Case {
        const char* program;
        std::function<QStringList(const QString&)> args;
        const char* wmClass;
        PasteKeys keys;
    } cases[] = {
        {"xterm", [](const QString& command) { return QStringList{"-e"} + command.split(' '); }, "XTerm",
         PasteKeys::shiftInsert},
        // A VTE terminal; its desktop entry says TerminalEmulator.
        {"sakura",
         [](const QString& command) {
             return QStringList{"-x", command};
         },
         "Sakura", PasteKeys::controlShiftV},
    };
    for (const auto& c : cases) {
        if (QStandardPaths::findExecutable(c.program).isEmpty()) {
            ADD_FAILURE() << c.program << " is not installed: scripts/setup installs it";
            continue;
        }
        SCOPED_TRACE(c.program);
        Terminal terminal(c.program, c.args);
        const auto front = terminal.waitUntilActive(c.wmClass);
        ASSERT_TRUE(front.has_value());
        EXPECT_TRUE(isTerminalEmulator(*front));
        EXPECT_EQ(pasteKeysFor(*front), c.keys);

        // The user has a selection of their own (another program serves it).
        const QString selected = QStringLiteral("the user's selection in %1").arg(c.program);
        ASSERT_TRUE(runWithInput("xclip", {"-selection", "primary", "-i"}, selected.toUtf8()));
        // The program has had X events since (its recording window shows during a
        // dictation): a selection is taken with the time of the last one, and the server
        // ignores a take older than the user's.
        {
            QWidget tip(nullptr, Qt::ToolTip);
            tip.setGeometry(0, 0, 4, 4);
            tip.show();
            testsupport::spin(300ms);
        }
        copyToClipboard(QStringLiteral("dictated into %1").arg(c.program));
        EXPECT_EQ(simulatePaste(), c.keys);
        testsupport::spin(300ms); // the terminal asks this process for the text
        KeyInput& input = KeyInput::current();
        input.post(key(XKB_KEY_Return), true);
        input.post(key(XKB_KEY_Return), false);
        input.flush();
        EXPECT_TRUE(testsupport::waitFor([&] { return !terminal.line().isEmpty(); }, 5s));
        EXPECT_EQ(terminal.line(), QStringLiteral("dictated into %1").arg(c.program));
        // Shift+Insert borrowed the primary selection: the user's comes back.
        EXPECT_TRUE(testsupport::waitFor([&] { return primarySelection() == selected; }, 3s))
            << "primary selection holds: " << primarySelection().toStdString();
    }
}

// Shift+Insert pastes the primary selection, which each paste lends to its text: two
// pastes within the restore delay give the terminal both texts, and the selection that
// comes back is the user's, not the first paste's.
TEST_F(X11Test, TwoShiftInsertPastesInQuickSuccessionKeepTheUsersSelection)
{
    ASSERT_FALSE(QStandardPaths::findExecutable("xterm").isEmpty())
        << "xterm is not installed: scripts/setup installs it";
    Terminal terminal("xterm", [](const QString& command) { return QStringList{"-e"} + command.split(' '); });
    const auto front = terminal.waitUntilActive("XTerm");
    ASSERT_TRUE(front.has_value());
    ASSERT_EQ(pasteKeysFor(*front), PasteKeys::shiftInsert);
    const QString selected = QStringLiteral("the user's own selection");
    ASSERT_TRUE(runWithInput("xclip", {"-selection", "primary", "-i"}, selected.toUtf8()));
    {
        QWidget tip(nullptr, Qt::ToolTip); // X events since the user's selection
        tip.setGeometry(0, 0, 4, 4);
        tip.show();
        testsupport::spin(300ms);
    }
    copyToClipboard(QStringLiteral("first "));
    ASSERT_EQ(simulatePaste(), PasteKeys::shiftInsert);
    testsupport::spin(200ms); // the terminal asks this process for the text
    copyToClipboard(QStringLiteral("second"));
    ASSERT_EQ(simulatePaste(), PasteKeys::shiftInsert);
    // Timers fire in the order they are due: this one after every restore of the selection
    // (a coarse timer may be 5% late).
    bool restoresDue = false;
    QTimer::singleShot(primarySelectionRestoreDelayMs * 11 / 10 + 100, Qt::PreciseTimer, [&] { restoresDue = true; });
    ASSERT_TRUE(testsupport::waitFor([&] { return restoresDue; }, 10s));
    EXPECT_EQ(primarySelection().toStdString(), selected.toStdString());
    KeyInput& input = KeyInput::current();
    input.post(key(XKB_KEY_Return), true);
    input.post(key(XKB_KEY_Return), false);
    input.flush();
    EXPECT_TRUE(testsupport::waitFor([&] { return !terminal.line().isEmpty(); }, 5s));
    EXPECT_EQ(terminal.line(), QStringLiteral("first second"));
}

TEST_F(X11Test, CompositingManagerIsTheOwnerOfItsSelection)
{
    EXPECT_FALSE(compositingManagerRunning()); // openbox composites nothing
    // A client that takes the selection, as a compositing manager does.
    int screen = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screen);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const xcb_window_t w = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, w, root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(screen);
    auto* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(name.size()), name.constData()), nullptr);
    xcb_set_selection_owner(c, w, atom->atom, XCB_CURRENT_TIME);
    free(atom);
    xcb_flush(c);
    EXPECT_TRUE(compositingManagerRunning());
    xcb_disconnect(c); // the selection goes with its owner
    EXPECT_TRUE(testsupport::waitFor([] { return !compositingManagerRunning(); }, 3s));
}

} // namespace
