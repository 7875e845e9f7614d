// The toggle shortcut held by another X client before the program starts: the program
// says so in an alert that offers the settings, and uses Ctrl+Alt+Space instead, which
// the tray menu shows. The alert, the Settings window and the menu are read over the
// accessibility bus and clicked with xdotool, as a user would.

#include "ProgramAccessibility.h"
#include "support/TestSupport.h"

#include <QProcess>
#include <functional>
#include <gtest/gtest.h>

using namespace e2e;
using testsupport::waitFor;

namespace {

class KeyHolder {
public:
    KeyHolder()
    {
        process_.start(QStringLiteral(SAYLOFT_E2E_KEY_HOLDER), {});
        process_.waitForStarted(5000);
    }
    ~KeyHolder()
    {
        process_.kill();
        process_.waitForFinished(3000);
    }
    bool waitUntilGrabbed()
    {
        QString out;
        waitFor(
            [&] {
                out += QString::fromUtf8(process_.readAllStandardOutput());
                return out.contains('\n');
            },
            5s);
        return out.trimmed() == QLatin1String("grabbed");
    }

private:
    QProcess process_;
};

} // namespace

TEST(HeldShortcut, AlertOffersTheSettingsAndTheMenuShowsTheStandIn)
{
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY")) << "run under scripts/headless-session";
    KeyHolder holder;
    ASSERT_TRUE(holder.waitUntilGrabbed()) << "the other client could not take Alt+Space";

    ProgramSession session;
    ASSERT_TRUE(session.isValid());
    QProcess* program = session.start({});
    ASSERT_TRUE(session.waitForInstanceSocket());
    const qint64 pid = program->processId();

    // The alert names the shortcut, the reason and what stands in.
    QStringList texts;
    ASSERT_TRUE(waitFor(
        [&] {
            texts = textsOf(pid);
            return texts.contains(QStringLiteral("A shortcut is not available"));
        },
        20s))
        << "texts of the program: " << texts.join(" | ").toStdString() << "; windows: " <<
        [&] {
            QStringList names;
            for (const ProgramWindow& w : visibleWindows(pid))
                names << w.name;
            return names.join(", ").toStdString();
        }()
        << "; on the accessibility bus: " << bool(AccessibilityService::current().applicationElement(pid))
        << qPrintable(session.logs());
    const QString message = [&] {
        for (const QString& t : std::as_const(texts))
            if (t.startsWith(QLatin1String("The shortcut ")))
                return t;
        return QString();
    }();
    EXPECT_EQ(message,
              QStringLiteral("The shortcut Alt+Space (start and stop recording) does not work: another "
                             "program already uses it. Ctrl+Alt+Space is used instead. Another one can be "
                             "recorded in Settings, Configuration."))
        << texts.join(" | ").toStdString();

    // "Open Settings" opens the Settings window.
    const AccessibleElement button = findElement(pid, QStringLiteral("AXButton"),
                                                 [](const QString& n) { return n == QLatin1String("Open Settings"); });
    ASSERT_TRUE(button) << texts.join(" | ").toStdString();
    const auto frame = button.extents();
    ASSERT_TRUE(frame.ok());
    ASSERT_TRUE(clickAt(frame.value().center()));
    EXPECT_TRUE(waitFor(
        [&] {
            for (const ProgramWindow& w : visibleWindows(pid))
                if (w.name == QLatin1String("Settings"))
                    return true;
            return false;
        },
        15s))
        << qPrintable(session.logs());
    EXPECT_FALSE(textsOf(pid).contains(QStringLiteral("A shortcut is not available"))) << "the alert closed";
    // It opens on Configuration, whose row says which shortcut is in force and why.
    const QString standIn = QStringLiteral("Ctrl+Alt+Space — Alt+Space is used by another program");
    EXPECT_TRUE(waitFor(
        [&] {
            return bool(
                findElement(pid, QStringLiteral("AXHeading"), [](const QString& n) { return n == "Configuration"; }));
        },
        10s))
        << "texts: " << textsOf(pid).join(" | ").toStdString();
    EXPECT_TRUE(waitFor([&] { return textsOf(pid).contains(standIn); }, 10s))
        << "texts: " << textsOf(pid).join(" | ").toStdString();

    // The tray menu shows the shortcut in force (the Settings window out of the way).
    for (const ProgramWindow& w : visibleWindows(pid))
        if (w.name == QLatin1String("Settings"))
            QProcess::execute("xdotool", {"windowminimize", "--sync", w.id});
    QString highlighted;
    EXPECT_TRUE(highlightTrayMenuItem(pid, QStringLiteral("Start/Stop Recording"), &highlighted))
        << "highlighted: " << highlighted.toStdString() << "; windows: " << windowList(pid).toStdString();
    EXPECT_TRUE(highlighted.endsWith(QLatin1String("Ctrl+Alt+Space"))) << highlighted.toStdString();
    QProcess::execute("xdotool", {"key", "Escape"});
}
