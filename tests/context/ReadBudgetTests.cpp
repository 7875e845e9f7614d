// The budgets of the reads a dictation makes of the front program, against a program
// whose answers come seconds late (a fake peer): a budget bounds a read's work, so that a
// front-window capture past its budget holds up none of the reads queued after it.
#include "context/AXEnablerService.h"
#include "context/AxManager.h"
#include "platform/accessibility/FakeAccessibility.h"
#include "support/TestSupport.h"

#include <QElapsedTimer>
#include <QThreadPool>
#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// Tells whether the applications' elements were asked for on the accessibility thread.
class ThreadRecordingService : public FakeAccessibilityService {
public:
    AccessibleElement applicationElement(qint64 pid) override
    {
        (onAccessibilityThread() ? onThread : elsewhere) += 1;
        return FakeAccessibilityService::applicationElement(pid);
    }
    std::atomic<int> onThread{0}, elsewhere{0};
};

// The time from now until the accessibility thread runs a task posted now.
qint64 msUntilTheAccessibilityThreadIsFree(const QElapsedTimer& clock)
{
    std::atomic<qint64> at{-1};
    AccessibilityService::current().post([&] { at = clock.elapsed(); });
    testsupport::waitFor([&] { return at >= 0; }, 30s);
    return at;
}

class ReadBudgetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FrontAppProvider::install(&frontApps);
        AccessibilityService::install(&service);
        window->addState(AccessibleState::active);
        for (int i = 0; i < 40; ++i) {
            labels.push_back(FakeAccessible::make("AXStaticText", QRectF(10, 10 + i * 10, 200, 10)));
            labels.back()->setText(QStringLiteral("Row %1 with Dana Whitfield").arg(i));
        }
        field->addState(AccessibleState::focused).addState(AccessibleState::editable);
        field->setText(QStringLiteral("Draft"));
        AccessibleList children;
        for (const auto& label : labels)
            children.push_back(label->handle());
        children.push_back(field->handle());
        window->setChildren(children);
        app->setChildren({window->handle()});
        service.addApplication(4242, app->handle());
        FrontApplication front;
        front.pid = 4242;
        front.name = QStringLiteral("Notes");
        front.identifier = QStringLiteral("org.example.notes");
        frontApps.front = front;
    }
    void TearDown() override
    {
        // The fake's answers stop being late, so that what is still on its way ends.
        answerAfter(0);
        testsupport::spin(100ms);
        QThreadPool::globalInstance()->waitForDone(); // the enabler's checks
        FrontAppProvider::install(nullptr);
        AccessibilityService::install(nullptr);
    }
    void answerAfter(int ms)
    {
        for (auto* n : {app.get(), window.get(), field.get()})
            n->setAnswerDelay(ms);
        for (const auto& label : labels)
            label->setAnswerDelay(ms);
    }

    FakeFrontAppProvider frontApps;
    ThreadRecordingService service;
    std::shared_ptr<FakeAccessible> app = FakeAccessible::make("AXApplication", QRectF(0, 0, 800, 600));
    std::shared_ptr<FakeAccessible> window = FakeAccessible::make("AXWindow", QRectF(0, 0, 800, 600));
    std::shared_ptr<FakeAccessible> field = FakeAccessible::make("AXTextArea", QRectF(10, 500, 400, 60));
    std::vector<std::shared_ptr<FakeAccessible>> labels;
    AxManager manager;
};

// Each read a dictation makes after the recording starts, asked while a capture of a
// program that takes 3 s per answer is still under way: the capture gives up at its
// budget, and each read answers within its own budget, counted from its call.
TEST_F(ReadBudgetTest, ReadsQueuedBehindACapturePastItsBudgetKeepTheirOwnBudgets)
{
    QObject context;
    struct Case {
        const char* name;
        std::function<void(std::function<void()> answered)> read;
    };
    const std::vector<Case> cases{
        {"focused element",
         [&](auto answered) { manager.readFocusedElement(&context, [answered](auto) { answered(); }); }},
        {"selection", [&](auto answered) { manager.readSelectedText(&context, [answered](auto) { answered(); }); }},
        {"front application",
         [&](auto answered) { manager.readFrontmostApplicationInfo(&context, [answered](auto) { answered(); }); }},
        {"paste check",
         [&](auto answered) { manager.checkInsertionTarget(&context, [answered](auto) { answered(); }); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        answerAfter(3000);
        manager.beginFrontWindowCapture(500);
        QElapsedTimer asked;
        asked.start();
        qint64 answeredMs = -1;
        c.read([&] { answeredMs = asked.elapsed(); });
        ASSERT_TRUE(testsupport::waitFor([&] { return answeredMs >= 0; }, 30s));
        // The capture's budget, then the read's own.
        EXPECT_LE(answeredMs, 500 + FrontWindowCapture::budgetGraceMs + AxManager::readBudgetMs + 300) << answeredMs;
        manager.endFrontWindowCapture();
        answerAfter(0);
        testsupport::spin(50ms);
    }
}

// The enabler checks every application that becomes active until it shows its tree: a
// check of a program that answers seconds late holds none of the reads a dictation makes
// meanwhile, each answered within its own budget.
TEST_F(ReadBudgetTest, TheEnablersChecksHoldNoRead)
{
    QObject context;
    struct Case {
        const char* name;
        int budgetMs;
        std::function<void(std::function<void()> answered)> read;
    };
    const std::vector<Case> cases{
        {"front application", AxManager::frontApplicationBudgetMs,
         [&](auto answered) { manager.readFrontmostApplicationInfo(&context, [answered](auto) { answered(); }); }},
        {"focused element", AxManager::readBudgetMs,
         [&](auto answered) { manager.readFocusedElement(&context, [answered](auto) { answered(); }); }},
        {"selection", AxManager::readBudgetMs,
         [&](auto answered) { manager.readSelectedText(&context, [answered](auto) { answered(); }); }},
        {"paste check", AxManager::readBudgetMs,
         [&](auto answered) { manager.checkInsertionTarget(&context, [answered](auto) { answered(); }); }},
    };
    FrontApplication chromium = *frontApps.front;
    chromium.name = QStringLiteral("Chromium");
    chromium.identifier = QStringLiteral("chromium");
    frontApps.front = chromium;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        answerAfter(3000);
        AXEnablerService enabler;
        enabler.enable(chromium); // the program became active
        testsupport::spin(20ms);
        QElapsedTimer asked;
        asked.start();
        qint64 answeredMs = -1;
        c.read([&] { answeredMs = asked.elapsed(); });
        ASSERT_TRUE(testsupport::waitFor([&] { return answeredMs >= 0; }, 30s));
        EXPECT_LE(answeredMs, c.budgetMs + 300) << answeredMs;
        answerAfter(0);
        testsupport::spin(50ms);
    }
}

// The names of a file's transcription, asked with no capture begun, against a program
// that answers each request 200 ms late: read on the accessibility thread within the
// budget of a dictation's capture, which bounds the work too.
TEST_F(ReadBudgetTest, NamesWithoutACaptureKeepTheCapturesBudget)
{
    answerAfter(200);
    QObject context;
    QElapsedTimer asked;
    asked.start();
    qint64 answeredMs = -1;
    manager.namesFromFrontWindow(&context, [&](QStringList) { answeredMs = asked.elapsed(); });
    const qint64 freeMs = msUntilTheAccessibilityThreadIsFree(asked);
    ASSERT_TRUE(testsupport::waitFor([&] { return answeredMs >= 0; }, 60s));
    const int budgetMs = AxManager::captureBudgetMs;
    EXPECT_LE(answeredMs, budgetMs + FrontWindowCapture::budgetGraceMs + 200) << answeredMs;
    EXPECT_LE(freeMs, budgetMs + 200) << freeMs;
    EXPECT_GT(service.onThread, 0);
    EXPECT_EQ(service.elsewhere, 0);
}

// A program slow only at first contact: once it answers again, the prompt's context read
// after the stop has the focused element the capture could not reach, within its budget.
TEST_F(ReadBudgetTest, ThePromptHasTheFocusedElementWhenTheCaptureRanOutOfTime)
{
    answerAfter(5000);
    manager.beginFrontWindowCapture(500);
    bool settled = false;
    QObject context;
    manager.frontWindowCapture().whenReady(&context, [&](const FrontWindowCapture::Result& r) {
        settled = true;
        EXPECT_TRUE(r.cut);
        EXPECT_EQ(r.focusedElement, nullptr);
    });
    ASSERT_TRUE(testsupport::waitFor([&] { return settled; }, 10s));
    answerAfter(0); // the program has built its tree

    QElapsedTimer asked;
    asked.start();
    std::optional<FrontApplication> application;
    std::optional<QString> focused;
    qint64 answeredMs = -1;
    manager.readFrontApplication(&context, [&](std::optional<FrontApplication> a, std::optional<QString> f) {
        application = a;
        focused = f;
        answeredMs = asked.elapsed();
    });
    ASSERT_TRUE(testsupport::waitFor([&] { return answeredMs >= 0; }, 30s));
    EXPECT_LT(answeredMs, 1000);
    ASSERT_TRUE(application);
    EXPECT_EQ(application->name, "Notes");
    ASSERT_TRUE(focused);
    EXPECT_TRUE(focused->contains("Draft")) << focused->toStdString();
}

} // namespace
