// The toggle shortcut held by another X client before the program starts: the program
// says so in an alert that offers the settings, and uses Ctrl+Alt+Space instead, which
// the tray menu shows. The alert, the Settings window and the menu are read over the
// accessibility bus and clicked with xdotool, as a user would.

#include "ProgramSession.h"

#include "platform/accessibility/Accessible.h"
#include "support/TestSupport.h"

#include <QProcess>
#include <functional>
#include <gtest/gtest.h>

using namespace e2e;
using testsupport::waitFor;

namespace {

// Every element below root, depth first, at most limit.
void visit(const AccessibleElement& root, const std::function<void(const AccessibleElement&)>& f, int limit = 2000)
{
    std::vector<AccessibleElement> stack{root};
    for (int n = 0; !stack.empty() && n < limit; ++n) {
        const AccessibleElement e = stack.back();
        stack.pop_back();
        f(e);
        if (const auto children = e.children(); children.ok())
            for (auto it = children.value().rbegin(); it != children.value().rend(); ++it)
                stack.push_back(*it);
    }
}

QString nameOf(const AccessibleElement& e)
{
    const auto name = e.name();
    return name.ok() ? name.value() : QString();
}

// The names and texts of the program's windows, one per element.
QStringList textsOf(qint64 pid)
{
    QStringList out;
    const AccessibleElement app = AccessibilityService::shared().applicationElement(pid);
    if (!app)
        return out;
    visit(app, [&](const AccessibleElement& e) {
        if (const QString name = nameOf(e); !name.isEmpty())
            out << name;
        if (const auto text = e.text(); text.ok() && !text.value().isEmpty())
            out << text.value();
    });
    return out;
}

// The first element of the program whose role and name match.
AccessibleElement findElement(qint64 pid, const QString& role, const std::function<bool(const QString&)>& name)
{
    AccessibleElement found;
    const AccessibleElement app = AccessibilityService::shared().applicationElement(pid);
    if (!app)
        return found;
    visit(app, [&](const AccessibleElement& e) {
        if (found)
            return;
        const auto r = e.role();
        if (r.ok() && r.value().role == role && name(nameOf(e)))
            found = e;
    });
    return found;
}

bool clickAt(QPointF point)
{
    return QProcess::execute(
               "xdotool", {"mousemove", QString::number(int(point.x())), QString::number(int(point.y())), "click", "1"})
        == 0;
}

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
        << "; on the accessibility bus: " << bool(AccessibilityService::shared().applicationElement(pid))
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

    // The tray menu shows the shortcut in force (the Settings window out of the way).
    for (const ProgramWindow& w : visibleWindows(pid))
        if (w.name == QLatin1String("Settings"))
            QProcess::execute("xdotool", {"windowminimize", "--sync", w.id});
    const auto trayIcon = [&]() -> std::optional<ProgramWindow> {
        for (const ProgramWindow& w : visibleWindows(pid))
            if (w.geometry.width() > 0 && w.geometry.width() <= 48 && w.geometry.height() > 0
                && w.geometry.height() <= 48)
                return w;
        return std::nullopt;
    }();
    ASSERT_TRUE(trayIcon.has_value()) << "no tray icon window";
    ASSERT_EQ(QProcess::execute("xdotool", {"mousemove", "--window", trayIcon->id, "8", "8", "click", "1"}), 0);
    // Menus are popups, which Qt keeps out of the tree; the item that the keyboard
    // highlights is told by its focus event.
    QString highlighted;
    EXPECT_TRUE(waitFor(
        [&] {
            QProcess::execute("xdotool", {"key", "Down"});
            testsupport::spin(200ms);
            const AccessibleElement item = AccessibilityService::shared().focusedElement(pid);
            highlighted = item ? nameOf(item) : QString();
            return highlighted.startsWith(QLatin1String("Start/Stop Recording"));
        },
        10s))
        << "highlighted: " << highlighted.toStdString() << "; windows: " << [&] {
               QStringList names;
               for (const ProgramWindow& w : visibleWindows(pid))
                   names << QStringLiteral("%1 %2x%3").arg(w.name).arg(w.geometry.width()).arg(w.geometry.height());
               return names.join(", ").toStdString();
           }();
    EXPECT_TRUE(highlighted.endsWith(QLatin1String("Ctrl+Alt+Space"))) << highlighted.toStdString();
    QProcess::execute("xdotool", {"key", "Escape"});
}
