// Where a paste would land in real programs of the desktop (Qt, GTK, terminals, an X
// client without accessibility), and the focus as the bus's focus events tell it. Runs
// under the headless session with the programs scripts/setup installs.
#include "context/AxManager.h"
#include "platform/accessibility/Accessible.h"
#include "platform/accessibility/AtspiRequest.h"
#include "platform/x11/FrontApp.h"
#include "FrontWindowWait.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <atomic>
#include <dbus/dbus.h>
#include <future>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

template <typename F> auto offMainThread(F&& f)
{
    auto future = std::async(std::launch::async, std::forward<F>(f));
    EXPECT_TRUE(testsupport::waitFor([&] { return future.wait_for(0s) == std::future_status::ready; }, 30s));
    return future.get();
}

QString textOf(const AccessibleElement& e)
{
    const auto text = e.text();
    return text.ok() ? text.value() : QString();
}

// One program of the desktop, killed at the end.
class Program {
public:
    Program(const QString& program, const QStringList& args, bool qtAccessible = false)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        if (qtAccessible)
            env.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        process_.setProcessEnvironment(env);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(program, args);
        process_.waitForStarted(5000);
    }
    ~Program()
    {
        process_.kill();
        process_.waitForFinished(3000);
    }
    qint64 pid() const { return process_.processId(); }
    void write(const QByteArray& line)
    {
        process_.write(line);
        process_.waitForBytesWritten(1000);
    }
    // The front application once this program's window is active.
    std::optional<FrontApplication> waitUntilInFront(const QString& wmClass)
    {
        return waitForFrontWindowClass(wmClass, 15s);
    }
    // Waits until the program is on the accessibility bus.
    bool waitUntilAccessible(qint64 pid)
    {
        return offMainThread([pid] {
            for (int i = 0; i < 100; ++i) {
                if (AccessibilityService::current().applicationElement(pid))
                    return true;
                std::this_thread::sleep_for(100ms);
            }
            return false;
        });
    }

private:
    QProcess process_;
};

class DesktopProgramsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY")) << "run under scripts/headless-session";
    }
};

TEST_F(DesktopProgramsTest, WhereAPasteWouldLandInRealPrograms)
{
    struct Case {
        const char* what;
        QString program;
        QStringList args;
        QString wmClass;
        bool qtAccessible; // a Qt program that exposes its tree
        bool onTheBus; // wait for it on the accessibility bus before asking
        InsertionTarget::Kind kind;
        bool confirmed; // only then may the old clipboard come back after the paste
    } cases[] = {
        // A window that is a single text field (the field is the window itself).
        {"Qt lone text field",
         QStringLiteral(SAYLOFT_E2E_TEXT_FIELD),
         {"clip"},
         "e2e_text_field",
         true,
         true,
         InsertionTarget::editableElement,
         true},
        {"Qt focused button",
         QStringLiteral(SAYLOFT_TEST_WINDOW),
         {"button"},
         "context_test_window",
         true,
         true,
         InsertionTarget::notEditable,
         false},
        {"Qt window where nothing has the focus",
         QStringLiteral(SAYLOFT_TEST_WINDOW),
         {"label"},
         "context_test_window",
         true,
         true,
         InsertionTarget::noFocusedElement,
         false},
        {"Qt text field among others",
         QStringLiteral(SAYLOFT_TEST_WINDOW),
         {"fields"},
         "context_test_window",
         true,
         true,
         InsertionTarget::editableElement,
         true},
        {"GTK entry",
         "zenity",
         {"--entry", "--text=Name"},
         "zenity",
         false,
         true,
         InsertionTarget::editableElement,
         true},
        {"GTK question, a button focused",
         "zenity",
         {"--question", "--text=Sure?"},
         "zenity",
         false,
         true,
         InsertionTarget::notEditable,
         false},
        {"xterm", "xterm", {}, "XTerm", false, false, InsertionTarget::terminal, true},
        {"VTE terminal", "sakura", {}, "Sakura", false, false, InsertionTarget::terminal, true},
        // An X client that is not on the accessibility bus: nothing can be told, so the
        // result stays on the clipboard.
        {"X client without a tree",
         "xmessage",
         {"no tree here"},
         "Xmessage",
         false,
         false,
         InsertionTarget::noAccessibilityTree,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.program.startsWith('/') && QStandardPaths::findExecutable(c.program).isEmpty()) {
            ADD_FAILURE() << c.program.toStdString() << " is not installed: scripts/setup installs it";
            continue;
        }
        Program program(c.program, c.args, c.qtAccessible);
        const auto front = program.waitUntilInFront(c.wmClass);
        ASSERT_TRUE(front.has_value()) << "the window never came to the front";
        if (c.onTheBus) {
            ASSERT_TRUE(program.waitUntilAccessible(front->pid));
        }
        testsupport::spin(300ms); // the focus settles
        AxManager manager;
        const InsertionTarget target = offMainThread([&] { return manager.insertionTarget(); });
        EXPECT_EQ(target.kind, c.kind);
        EXPECT_EQ(target.confirmed(), c.confirmed);
    }
}

TEST_F(DesktopProgramsTest, TheFocusComesFromFocusEventsWithoutAWalk)
{
    Program program(QStringLiteral(SAYLOFT_TEST_WINDOW), {"fields"}, true);
    const auto front = program.waitUntilInFront("context_test_window");
    ASSERT_TRUE(front.has_value());
    ASSERT_TRUE(program.waitUntilAccessible(front->pid));
    AccessibilityService& service = AccessibilityService::current();
    testsupport::spin(500ms); // the program learns that focus events are listened to

    // The focus moves after this program listens: the event names the new field.
    program.write("next\n");
    AccessibleElement focused;
    EXPECT_TRUE(testsupport::waitFor(
        [&] {
            focused = service.focusedElement(front->pid); // another program: no walk, no wait on ourselves
            return focused && textOf(focused) == QLatin1String("second field");
        },
        5s));
    ASSERT_TRUE(focused);
    EXPECT_EQ(textOf(focused), "second field");

    // Now known, the focus is read on the main thread too, without a search.
    FakeFrontAppProvider frontApps;
    frontApps.front = *front;
    FrontAppProvider::install(&frontApps);
    AxManager manager;
    const UIElementPtr element = manager.focusedElement();
    FrontAppProvider::install(nullptr);
    ASSERT_TRUE(element);
    EXPECT_EQ(element->value.value_or(QString()), "second field");
}

// A GTK program answers over a connection of its own. libatspi attaches such connections
// to GLib's default context, which the main thread's event loop runs: its messages must
// be handled by the accessibility thread (under the request lock) all the same.
TEST_F(DesktopProgramsTest, AGtkProgramsOwnConnectionIsServedByTheAccessibilityThread)
{
    Program program(QStringLiteral("zenity"), {"--entry", "--text=Name"});
    const auto front = program.waitUntilInFront("zenity");
    ASSERT_TRUE(front.has_value()) << "the window never came to the front";
    ASSERT_TRUE(program.waitUntilAccessible(front->pid));

    // The program's own connection, once libatspi has opened it.
    const auto ownConnection = [pid = front->pid]() -> DBusConnection* {
        const auto lock = atspi_backend::AtspiRequest::lockOnly();
        AtspiAccessible* desktop = atspi_get_desktop(0);
        if (!desktop)
            return nullptr;
        DBusConnection* found = nullptr;
        for (guint i = 0; desktop->children && i < desktop->children->len && !found; ++i) {
            auto* app = static_cast<AtspiAccessible*>(g_ptr_array_index(desktop->children, i));
            if (qint64(atspi_accessible_get_process_id(app, nullptr)) != pid || !app->parent.app)
                continue;
            DBusConnection* bus = app->parent.app->bus;
            if (bus && bus != desktop->parent.app->bus)
                found = dbus_connection_ref(bus);
        }
        g_object_unref(desktop);
        return found;
    };
    DBusConnection* connection = nullptr;
    ASSERT_TRUE(testsupport::waitFor([&] { return (connection = offMainThread(ownConnection)) != nullptr; }, 15s))
        << "libatspi opened no connection of the program's own";

    // A ping over it: the answer is handled by whichever thread serves the connection.
    struct Seen {
        dbus_uint32_t serial = 0;
        std::atomic<bool> answered{false};
        std::atomic<bool> onAccessibilityThread{false};
    } seen;
    const auto filter = [](DBusConnection*, DBusMessage* message, void* data) -> DBusHandlerResult {
        auto* s = static_cast<Seen*>(data);
        if (dbus_message_get_reply_serial(message) != s->serial || s->serial == 0)
            return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
        s->onAccessibilityThread = AccessibilityService::current().onAccessibilityThread();
        s->answered = true;
        return DBUS_HANDLER_RESULT_HANDLED;
    };
    {
        const auto lock = atspi_backend::AtspiRequest::lockOnly();
        dbus_connection_add_filter(connection, filter, &seen, nullptr);
        DBusMessage* ping
            = dbus_message_new_method_call(nullptr, "/org/a11y/atspi/accessible/root", DBUS_INTERFACE_PEER, "Ping");
        ASSERT_TRUE(dbus_connection_send(connection, ping, &seen.serial));
        dbus_message_unref(ping);
        dbus_connection_flush(connection);
    }
    // The main thread runs its event loop meanwhile, as the program's does.
    EXPECT_TRUE(testsupport::waitFor([&] { return seen.answered.load(); }, 10s)) << "the ping was never answered";
    EXPECT_TRUE(seen.onAccessibilityThread) << "the program's connection was served by another thread";
    {
        const auto lock = atspi_backend::AtspiRequest::lockOnly();
        dbus_connection_remove_filter(connection, filter, &seen);
        dbus_connection_unref(connection);
    }
}

} // namespace
