// Chromium from Debian in the headless session: what the accessibility switches make it
// expose, and the context read and the paste into a page's text area.
#include "context/AXEnablerService.h"
#include "context/AxManager.h"
#include "context/ClipboardManager.h"
#include "context/KeyboardManager.h"
#include "platform/accessibility/Accessible.h"
#include "platform/x11/FrontApp.h"
#include "DesktopProgram.h"
#include "FrontWindowWait.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <future>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

template <typename F> auto offMainThread(F&& f)
{
    auto future = std::async(std::launch::async, std::forward<F>(f));
    EXPECT_TRUE(testsupport::waitFor([&] { return future.wait_for(0s) == std::future_status::ready; }, 60s));
    return future.get();
}

const char* pageHtml = R"(<!doctype html>
<html><head><title>Sayloft notes</title></head><body>
<p>The meeting with Alice Johnson moved to Thursday.</p>
<textarea id="notes" autofocus rows="6" cols="50">Draft of the reply</textarea>
</body></html>
)";

// Chromium on a local page with a text area, in a profile of its own.
class Chromium {
public:
    explicit Chromium(const QStringList& extraFlags)
    {
        QFile page(dir_.filePath("notes.html"));
        page.open(QIODevice::WriteOnly);
        page.write(pageHtml);
        page.close();
        url_ = QUrl::fromLocalFile(page.fileName()).toString();
        QStringList args = chromiumArguments(dir_.filePath("profile"));
        args << extraFlags << url_;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        process_.setProcessEnvironment(env);
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.setStandardOutputFile(dir_.filePath("chromium.log"));
        process_.start(QStringLiteral("chromium"), args);
        process_.waitForStarted(10000);
    }
    ~Chromium()
    {
        process_.terminate();
        if (!process_.waitForFinished(5000)) {
            process_.kill();
            process_.waitForFinished(3000);
        }
    }
    QString url() const { return url_; }
    std::optional<FrontApplication> waitUntilInFront()
    {
        return waitForFrontApplication(
            [](const FrontApplication& app) {
                return isChromiumFamily(app) && app.windowTitle.contains("Sayloft notes");
            },
            30s);
    }

private:
    QTemporaryDir dir_;
    QString url_;
    QProcess process_;
};

class ChromiumTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY")) << "run under scripts/headless-session";
        ASSERT_FALSE(QStandardPaths::findExecutable("chromium").isEmpty())
            << "chromium is not installed: scripts/setup installs it";
        // The switches the enabler sets when the user allowed accessibility.
        AccessibilityService& service = AccessibilityService::current();
        ASSERT_TRUE(service.setEnabled(true));
        ASSERT_TRUE(service.setScreenReaderEnabled(true));
        service.enableToolkitAccessibility();
        ASSERT_TRUE(testsupport::waitFor(
            [] {
                QProcess get;
                get.start("gsettings", {"get", "org.gnome.desktop.interface", "toolkit-accessibility"});
                return get.waitForFinished(3000) && get.readAllStandardOutput().trimmed() == "true";
            },
            10s));
    }
};

TEST_F(ChromiumTest, WithTheSwitchesOnlyItShowsEmptyWindowsAndThePasteIsNotJudged)
{
    Chromium chromium({});
    const auto front = chromium.waitUntilInFront();
    ASSERT_TRUE(front.has_value()) << "Chromium's window never came to the front";
    // It comes onto the bus (the toolkit setting), but its windows stay empty.
    const bool onBus = offMainThread([&] {
        for (int i = 0; i < 100; ++i) {
            if (AccessibilityService::current().applicationElement(front->pid))
                return true;
            std::this_thread::sleep_for(100ms);
        }
        return false;
    });
    EXPECT_TRUE(onBus);
    testsupport::spin(3s);
    AxManager manager;
    const InsertionTarget target = offMainThread([&] { return manager.insertionTarget(); });
    EXPECT_EQ(target.kind, InsertionTarget::noAccessibilityTree);
    EXPECT_TRUE(target.pasteCanLand());

    // The enabler says so once.
    AXEnablerService enabler;
    QStringList hints;
    QObject::connect(&enabler, &AXEnablerService::noAccessibilityTree, &enabler,
                     [&](const QString&, const QString& id) { hints << id; });
    enabler.enable(*front);
    // After its windows stayed empty for ten checks, half a second apart; each check waits
    // for Chromium's answers, which a loaded machine slows down.
    EXPECT_TRUE(testsupport::waitFor([&] { return !hints.isEmpty(); }, 90s));
    EXPECT_EQ(hints, QStringList{front->identifier});
}

TEST_F(ChromiumTest, WithRendererAccessibilityTheContextAndThePasteWork)
{
    Chromium chromium({"--force-renderer-accessibility"});
    const auto front = chromium.waitUntilInFront();
    ASSERT_TRUE(front.has_value()) << "Chromium's window never came to the front";
    AxManager manager;

    // The text area has the focus (autofocus) and takes text.
    QElapsedTimer timer;
    timer.start();
    InsertionTarget target;
    EXPECT_TRUE(testsupport::waitFor(
        [&] {
            target = offMainThread([&] { return manager.insertionTarget(); });
            return target.kind == InsertionTarget::editableElement;
        },
        30s))
        << "kind " << int(target.kind);
    EXPECT_TRUE(target.pasteCanLand());
    std::cout << "[ chromium ] text area focused and read " << timer.elapsed() << " ms after the window came up\n";

    // The page's address and the names of the page.
    timer.restart();
    const auto info = offMainThread([&] { return manager.frontmostApplicationInfo(); });
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->url.value_or(QString()), chromium.url());
    std::cout << "[ chromium ] address read in " << timer.elapsed() << " ms\n";
    timer.restart();
    // In a browser the page gives its controls only (the web area is searched for them),
    // so its running text yields no names.
    const QStringList names = offMainThread([&] { return manager.namesFromFrontWindowBlocking(); });
    std::cout << "[ chromium ] names read in " << timer.elapsed() << " ms: " << names.join(", ").toStdString() << "\n";

    // The selected text of the area.
    QProcess::execute("xdotool", {"key", "--delay", "0", "ctrl+a"});
    EXPECT_TRUE(testsupport::waitFor(
        [&] { return offMainThread([&] { return manager.selectedText(); }) == QStringLiteral("Draft of the reply"); },
        5s));

    // The dictation's paste: Ctrl+V into the area, read back over the bus.
    QProcess::execute("xdotool", {"key", "--delay", "0", "End"});
    copyToClipboard(QStringLiteral(" and a dictated sentence."));
    EXPECT_EQ(simulatePaste(), PasteKeys::controlV);
    QString value;
    EXPECT_TRUE(testsupport::waitFor(
        [&] {
            const UIElementPtr element = offMainThread([&] { return manager.focusedElement(); });
            value = element ? element->value.value_or("(no value)") : QStringLiteral("(no element)");
            return value == QStringLiteral("Draft of the reply and a dictated sentence.");
        },
        10s))
        << value.toStdString();
}

} // namespace
