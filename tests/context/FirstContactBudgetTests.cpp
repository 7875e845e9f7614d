// The budgets of a dictation's reads against a real program met for the first time whose
// answers stop for seconds then (e2e_slow_first_contact, over the session's AT-SPI bus),
// while the enabler checks it as it does every program that becomes active: each read
// answers within its budget, and the accessibility thread is free for the next read by
// then, whatever the program and the enabler are still waiting for.
#include "context/AXEnablerService.h"
#include "context/AxManager.h"
#include "platform/accessibility/Accessible.h"
#include "support/TestSupport.h"

#include <QElapsedTimer>
#include <QProcess>
#include <atomic>
#include <map>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// The slow window as a child process, with the lines it prints.
class SlowWindow {
public:
    explicit SlowWindow(const QStringList& arguments = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        process_.setProcessEnvironment(env);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QObject::connect(&process_, &QProcess::readyReadStandardOutput, [this] {
            while (process_.canReadLine())
                lines_ << QString::fromUtf8(process_.readLine()).trimmed();
        });
        process_.start(QStringLiteral(SAYLOFT_E2E_SLOW_FIRST_CONTACT), arguments);
        process_.waitForStarted(10000);
    }
    ~SlowWindow()
    {
        process_.kill();
        process_.waitForFinished(5000);
    }
    qint64 pid() const { return process_.processId(); }
    bool waitForLine(const QString& line, std::chrono::milliseconds timeout)
    {
        return testsupport::waitFor([&] { return lines_.contains(line); }, timeout);
    }

private:
    QProcess process_;
    QStringList lines_;
};

// What a loaded machine may add to a budget (an oversubscribed one held the thread 320 ms
// past it): far below the window's 5 s stall, which a read held past its budget waits out.
constexpr int kSlackMs = 1000;

struct Read {
    const char* name;
    int budgetMs;
    std::function<void(AxManager&, QObject*, std::function<void()>)> ask;
};

// Two ways the program is met as it stalls: the enabler's check of it (as every program
// that becomes active is checked: the window stops answering), and the read's own first
// question about the field's text (the field stops answering).
TEST(FirstContactBudget, EveryReadKeepsItsBudgetWhileTheProgramIsStalled)
{
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY")) << "run under scripts/headless-session";
    ASSERT_TRUE(AccessibilityService::current().setEnabled(true));
    const std::vector<Read> reads{
        {"front application", AxManager::frontApplicationBudgetMs,
         [](AxManager& ax, QObject* c, auto done) { ax.readFrontmostApplicationInfo(c, [done](auto) { done(); }); }},
        {"capture", AxManager::captureBudgetMs,
         [](AxManager& ax, QObject* c, auto done) {
             ax.beginFrontWindowCapture();
             ax.frontWindowCapture().whenReady(c, [done](const FrontWindowCapture::Result&) { done(); });
         }},
        {"focused element", AxManager::readBudgetMs,
         [](AxManager& ax, QObject* c, auto done) { ax.readFocusedElement(c, [done](auto) { done(); }); }},
        {"selection", AxManager::readBudgetMs,
         [](AxManager& ax, QObject* c, auto done) { ax.readSelectedText(c, [done](auto) { done(); }); }},
        {"names without a capture", AxManager::captureBudgetMs,
         [](AxManager& ax, QObject* c, auto done) { ax.namesFromFrontWindow(c, [done](QStringList) { done(); }); }},
        {"paste check", AxManager::readBudgetMs,
         [](AxManager& ax, QObject* c, auto done) { ax.checkInsertionTarget(c, [done](InsertionTarget) { done(); }); }},
    };
    enum class Staller { enabler, fieldText };
    const std::map<Staller, const char*> stallers{{Staller::enabler, "checked by the enabler"},
                                                  {Staller::fieldText, "its field's text asked"}};
    for (const auto& [staller, how] : stallers) {
        for (const Read& read : reads) {
            SCOPED_TRACE(std::string(read.name) + ", " + how);
            SlowWindow window(staller == Staller::fieldText ? QStringList{"--stall-on-text"} : QStringList{});
            ASSERT_TRUE(window.waitForLine("ready", 30s)) << "the slow window never got the focus";
            FakeFrontAppProvider front;
            FrontApplication app;
            app.pid = window.pid();
            app.name = QStringLiteral("Chromium");
            app.identifier = QStringLiteral("chromium"); // a browser: its address is read too
            front.front = app;
            FrontAppProvider::install(&front);
            AXEnablerService enabler;
            if (staller == Staller::enabler) {
                enabler.enable(app); // the program became active: its first contact
                ASSERT_TRUE(window.waitForLine("stalled", 30s)) << "the enabler never asked the window";
            }

            AxManager ax;
            QObject context;
            QElapsedTimer clock;
            clock.start();
            std::atomic<qint64> answeredMs{-1}, freeMs{-1};
            read.ask(ax, &context, [&] { answeredMs = clock.elapsed(); });
            AccessibilityService::current().post([&] { freeMs = clock.elapsed(); });
            ASSERT_TRUE(testsupport::waitFor([&] { return answeredMs >= 0 && freeMs >= 0; }, 30s));
            EXPECT_LE(answeredMs, read.budgetMs + FrontWindowCapture::budgetGraceMs + kSlackMs) << answeredMs;
            EXPECT_LE(freeMs, read.budgetMs + kSlackMs) << "the accessibility thread was held " << freeMs << " ms";
            std::printf("[ first contact ] %s, %s: budget %d ms, answered after %lld ms, thread free after %lld ms\n",
                        read.name, how, read.budgetMs, qlonglong(answeredMs), qlonglong(freeMs));
            ax.endFrontWindowCapture();
            FrontAppProvider::install(nullptr);
        }
    }
}

} // namespace
