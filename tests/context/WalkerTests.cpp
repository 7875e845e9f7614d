#include "context/BuildUITree.h"
#include "context/AxManager.h"
#include "context/BuildUITrees.h"
#include "context/FrontWindowCapture.h"
#include "platform/accessibility/FakeAccessibility.h"
#include "support/TestSupport.h"

#include <QElapsedTimer>
#include <atomic>
#include <gtest/gtest.h>

namespace {

using Node = std::shared_ptr<FakeAccessible>;
using Q = FakeAccessible::Question;

Node node(const QString& role, QRectF f, const QString& name = QString())
{
    auto n = FakeAccessible::make(role, f, name);
    if (!name.isEmpty())
        n->setName(name);
    return n;
}

FrontApplication app(const QString& id)
{
    FrontApplication a;
    a.pid = 77;
    a.identifier = id;
    a.name = id;
    return a;
}

QStringList titles(const std::shared_ptr<UITree>& tree)
{
    QStringList out;
    for (const auto& e : tree->allElements())
        out << e->title.value_or(e->value.value_or(e->role));
    return out;
}

std::shared_ptr<UITree> walk(const Node& window, bool predicate = false, const QString& appId = "editor")
{
    BuildUITree walker(true, predicate);
    return walker.fetchWindowUiTreeForRef(window->handle(), app(appId));
}

TEST(WalkerTest, ChildrenInOrderAndFailures)
{
    auto window = node("AXWindow", {0, 0, 500, 500}, "window");
    auto a = node("AXButton", {10, 10, 50, 20}, "a");
    auto b = node("AXButton", {70, 10, 50, 20}, "b");
    window->setChildren({a->handle(), b->handle()});
    EXPECT_EQ(titles(walk(window)), (QStringList{"window", "b", "a"})); // children listed last first

    // A child that cannot tell its extents is left out; a failed child list is a leaf.
    a->fail(Q::extents, AtspiError::defunct);
    EXPECT_EQ(titles(walk(window)), (QStringList{"window", "b"}));
    window->fail(Q::children, AtspiError::timedOut);
    EXPECT_EQ(walk(window)->count(), 1);

    // At most maxChildren of one element are read.
    AccessibleList many;
    std::vector<Node> keep;
    for (int i = 0; i < BuildUITree::maxChildren + 5; ++i) {
        keep.push_back(node("AXButton", {double(i % 400), 10, 1.5, 20}));
        many.push_back(keep.back()->handle());
    }
    window->setChildren(many);
    EXPECT_EQ(walk(window)->count(), 1 + BuildUITree::maxChildren);
}

// A peer that cannot answer for a whole subtree at once is walked element by element.
TEST(WalkerTest, AWindowThatCannotBeReadAtOnceIsWalked)
{
    auto window = node("AXWindow", {0, 0, 500, 500}, "window");
    auto label = node("AXStaticText", {10, 10, 200, 20});
    label->setText("Lunch with Priya Raman");
    window->setChildren({label->handle()});
    ASSERT_FALSE(window->handle().subtree(SubtreeRequest{}).ok());
    const auto tree = walk(window);
    EXPECT_EQ(titles(tree), (QStringList{"window", "Lunch with Priya Raman"}));
    EXPECT_EQ(window->requestCount(Q::children), 1);
    EXPECT_EQ(label->requestCount(Q::text), 1);
}

// Where the window is read at once, the tree is the walk's: the same rules for invisible
// subtrees, images, passwords, repeats and failures, and the walk's cap keeps the elements
// the walk would keep.
TEST(WalkerTest, AWindowReadAtOnceGivesTheWalksTree)
{
    struct Fixture {
        const char* name;
        std::function<Node(std::vector<Node>& keep)> make;
    };
    const auto add = [](std::vector<Node>& keep, Node n) {
        keep.push_back(n);
        return n;
    };
    const Fixture fixtures[] = {
        {"texts, a password and a failing child",
         [&](std::vector<Node>& keep) {
             auto window = add(keep, node("AXWindow", {0, 0, 500, 500}, "window"));
             auto label = add(keep, node("AXStaticText", {10, 10, 200, 20}));
             label->setText("Lunch with Priya Raman");
             auto nameOnly = add(keep, node("AXStaticText", {10, 40, 200, 20}, "Tea with Omar"));
             auto secret = add(keep, node("AXTextField", {10, 70, 200, 20}, "password"));
             secret->setRole("AXTextField", "AXSecureTextField").setText("hunter2");
             auto gone = add(keep, node("AXButton", {10, 100, 50, 20}, "gone"));
             gone->fail(Q::extents, AtspiError::defunct);
             auto field = add(keep, node("AXTextField", {10, 130, 200, 20}));
             field->setText("draft").setObjectAttribute("placeholder-text", "Search").setActions({"activate"});
             window->setChildren(
                 {label->handle(), nameOnly->handle(), secret->handle(), gone->handle(), field->handle()});
             return window;
         }},
        {"repeats, cycles, invisible subtrees and images",
         [&](std::vector<Node>& keep) {
             auto window = add(keep, node("AXWindow", {0, 0, 500, 500}, "window"));
             auto group = add(keep, node("AXGroup", {0, 0, 200, 200}, "group"));
             auto shared = add(keep, node("AXButton", {10, 10, 50, 20}, "shared"));
             auto hidden = add(keep, node("AXScrollArea", {600, 600, 50, 50}, "hidden"));
             auto underHidden = add(keep, node("AXButton", {600, 600, 10, 10}, "under hidden"));
             auto image = add(keep, node("AXImage", {0, 250, 100, 100}, "image"));
             auto inImage = add(keep, node("AXStaticText", {0, 250, 100, 10}, "in the image"));
             window->setChildren({group->handle(), hidden->handle(), image->handle()});
             group->setChildren({shared->handle(), window->handle()});
             image->setChildren({inImage->handle(), shared->handle()});
             hidden->setChildren({underHidden->handle()});
             return window;
         }},
        {"more elements than the walk reads",
         [&](std::vector<Node>& keep) {
             auto window = add(keep, node("AXWindow", {0, 0, 1000, 1000}, "window"));
             AccessibleList groups;
             for (int g = 0; g < 30; ++g) {
                 auto group = add(keep, node("AXGroup", {0, 0, 1000, 1000}, QString("group %1").arg(g)));
                 AccessibleList labels;
                 for (int i = 0; i < 999; ++i) {
                     auto label = add(keep, node("AXStaticText", {double(i % 900), double(g * 10), 50, 8}));
                     label->setText(QString("row %1 of group %2").arg(i).arg(g));
                     labels.push_back(label->handle());
                 }
                 group->setChildren(labels);
                 groups.push_back(group->handle());
             }
             window->setChildren(groups);
             return window;
         }},
    };
    const auto describe = [](const std::shared_ptr<UITree>& tree) {
        QStringList out;
        for (const auto& e : tree->allElements()) {
            const auto parent = tree->parentOf(*e);
            out << QString("%1 > %2 %3 title=%4 value=%5 placeholder=%6 actions=%7")
                       .arg(parent ? parent->title.value_or(parent->role) : "-", e->role, e->subrole.value_or("-"),
                            e->title.value_or("-"), e->value.value_or("-"), e->placeholderValue.value_or("-"),
                            e->actions ? e->actions->join(',') : "-");
        }
        return out.join('\n').toStdString();
    };
    for (const auto& fixture : fixtures) {
        SCOPED_TRACE(fixture.name);
        std::vector<Node> keep;
        const Node window = fixture.make(keep);
        const auto walked = walk(window);
        for (const auto& n : keep)
            n->answerSubtrees(true);
        ASSERT_TRUE(window->handle().subtree(SubtreeRequest{}).ok());
        const auto bulk = walk(window);
        EXPECT_EQ(describe(bulk), describe(walked));
        EXPECT_FALSE(QString::fromStdString(describe(bulk)).contains("hunter2"));
    }
}

TEST(WalkerTest, RepeatsCyclesAndInvisibleSubtrees)
{
    auto window = node("AXWindow", {0, 0, 500, 500}, "window");
    auto group = node("AXGroup", {0, 0, 200, 200}, "group");
    auto shared = node("AXButton", {10, 10, 50, 20}, "shared");
    auto hidden = node("AXScrollArea", {600, 600, 50, 50}, "hidden");
    auto underHidden = node("AXButton", {600, 600, 10, 10}, "under hidden");
    auto other = node("AXGroup", {0, 250, 200, 200}, "other");
    window->setChildren({group->handle(), hidden->handle(), other->handle()});
    group->setChildren({shared->handle(), window->handle()}); // a cycle back to the window
    other->setChildren({shared->handle()}); // the same button under two parents
    hidden->setChildren({underHidden->handle()});
    shared->setChildren({group->handle()}); // and a cycle below it

    const auto tree = walk(window);
    // "shared" stays under the parent walked first; the invisible element keeps no texts.
    EXPECT_EQ(titles(tree), (QStringList{"window", "other", "AXScrollArea", "group", "shared"}));
    EXPECT_EQ(hidden->requestCount(Q::children), 0); // an invisible element is not expanded
    EXPECT_EQ(hidden->requestCount(Q::name), 0);
}

TEST(WalkerTest, WebAreaIsExpandedOnceBySearch)
{
    auto window = node("AXWindow", {0, 0, 500, 500}, "window");
    auto web = node("AXWebArea", {0, 0, 500, 500}, "page");
    auto link = node("AXLink", {10, 10, 50, 20}, "link");
    auto button = node("AXButton", {10, 40, 50, 20}, "button");
    auto deep = node("AXStaticText", {10, 10, 50, 20}, "deep");
    auto paragraph = node("AXGroup", {10, 70, 300, 20});
    paragraph->setText(QStringLiteral("Notes from the call with Dana Whitfield."));
    window->setChildren({web->handle()});
    web->setChildren({deep->handle()});
    link->setChildren({deep->handle()});
    int queries = 0;
    MatchRule seenRule;
    web->setMatches([&](const MatchRule& rule) {
        ++queries;
        // The page's words: its headings and paragraphs with their text.
        if (rule.kinds == QList<ControlKind>{ControlKind::documentText})
            return AccessibleList{paragraph->handle()};
        seenRule = rule;
        return AccessibleList{link->handle(), button->handle()};
    });
    const auto searched = walk(window, true, "firefox");
    // The controls, and the text twice: a page met for the first time may still be building
    // its tree, and is read until two reads agree.
    EXPECT_EQ(queries, 3);
    EXPECT_TRUE(seenRule.orFocusable && seenRule.showingOnly);
    EXPECT_EQ(seenRule.kinds.size(), 9);
    EXPECT_EQ(titles(searched),
              (QStringList{"window", "page", "Notes from the call with Dana Whitfield.", "button", "link"}));
    EXPECT_EQ(link->requestCount(Q::children), 0); // results have no children of their own

    const auto walked = walk(window, false);
    EXPECT_EQ(titles(walked), (QStringList{"window", "page", "deep"}));
}

TEST(WalkerTest, CaptureRunsOffTheMainThreadAndReportsBack)
{
    FakeAccessibilityService service;
    AccessibilityService::install(&service);
    auto application = node("AXApplication", {0, 0, 0, 0});
    service.addApplication(77, application->handle());
    auto window = node("AXWindow", {0, 0, 500, 500}, "window");
    auto field = node("AXTextField", {10, 10, 100, 20}, "field");
    window->setChildren({field->handle()});

    BuildUITrees capture(app("editor"), UIElement::createFull(window->handle()), true);
    std::optional<BuildUITrees::Result> result;
    QObject context;
    capture.build(&context, [&](BuildUITrees::Result r) { result = r; });
    ASSERT_TRUE(testsupport::waitFor([&] { return result.has_value(); }));
    ASSERT_TRUE(result->has_value());
    EXPECT_EQ((*result)->frontmostWindowUiTree->count(), 2);
    EXPECT_EQ((*result)->allTrees().size(), 1);

    BuildUITrees cancelled(app("editor"), UIElement::createFull(window->handle()), true);
    cancelled.cancel();
    EXPECT_FALSE(cancelled.buildBlocking().has_value());
    AccessibilityService::install(nullptr);
}

class FrontWindowCaptureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        AccessibilityService::install(&service);
        FrontAppProvider::install(&frontApps);
        frontApps.front = app("editor");
        application = node("AXApplication", {0, 0, 0, 0});
        window = node("AXWindow", {0, 0, 800, 600}, "Notes");
        window->addState(AccessibleState::active);
        application->setChildren({window->handle()});
        service.addApplication(77, application->handle());
    }
    void TearDown() override
    {
        AccessibilityService::install(nullptr);
        FrontAppProvider::install(nullptr);
    }
    FakeAccessibilityService service;
    FakeFrontAppProvider frontApps;
    Node application, window;
};

TEST_F(FrontWindowCaptureTest, OneWalkServesEveryReaderOfTheDictation)
{
    auto text = node("AXStaticText", {0, 0, 800, 20});
    text->setText("Then I met Alice Johnson and @bob.");
    auto field = node("AXTextField", {0, 30, 800, 20});
    field->setText("draft").addState(AccessibleState::focused);
    window->setChildren({text->handle(), field->handle()});
    AxManager manager;
    manager.beginFrontWindowCapture();
    // The window changes after the start: the capture shows the window of the start.
    frontApps.front.reset();
    QList<QStringList> answers;
    QObject context;
    for (int i = 0; i < 3; ++i)
        manager.namesFromFrontWindow(&context, [&](QStringList names) { answers << names; });
    ASSERT_TRUE(testsupport::waitFor([&] { return answers.size() == 3; }));
    for (const auto& names : answers)
        EXPECT_EQ(names, (QStringList{"Alice", "Johnson", "@bob."}));
    EXPECT_EQ(window->requestCount(Q::children), 1); // walked once
    // The focused element was read by the same walk.
    const int statesBefore = field->requestCount(Q::states);
    EXPECT_EQ(manager.focusedElementDescription(), ", role=AXTextField, value=draft");
    EXPECT_EQ(field->requestCount(Q::states), statesBefore);
    // Asked again once it is ready: at once, from the same walk.
    manager.namesFromFrontWindow(&context, [&](QStringList names) { answers << names; });
    ASSERT_TRUE(testsupport::waitFor([&] { return answers.size() == 4; }));
    EXPECT_EQ(window->requestCount(Q::children), 1);
    // Without a capture of its own the names are read from the window in front now.
    manager.endFrontWindowCapture();
    manager.namesFromFrontWindow(&context, [&](QStringList names) { answers << names; });
    ASSERT_TRUE(testsupport::waitFor([&] { return answers.size() == 5; }));
    EXPECT_TRUE(answers.last().isEmpty()); // no window in front any more
}

TEST_F(FrontWindowCaptureTest, WalkEndsAtItsBudget)
{
    // 400 slow elements: 4 ms an answer makes the whole walk take seconds.
    AccessibleList rows;
    std::vector<Node> keep;
    for (int i = 0; i < 400; ++i) {
        keep.push_back(node("AXStaticText", {0, double(i), 800, 1}));
        keep.back()->setText(QStringLiteral("row %1").arg(i)).setAnswerDelay(4);
        rows.push_back(keep.back()->handle());
    }
    window->setChildren(rows);
    FrontWindowCapture capture;
    QElapsedTimer timer;
    timer.start();
    capture.start(200);
    std::optional<FrontWindowCapture::Result> result;
    QObject context;
    capture.whenReady(&context, [&](const FrontWindowCapture::Result& r) { result = r; });
    ASSERT_TRUE(testsupport::waitFor([&] { return result.has_value(); }, std::chrono::seconds(10)));
    EXPECT_LT(timer.elapsed(), 1500);
    EXPECT_TRUE(result->cut);
    ASSERT_TRUE(result->tree);
    EXPECT_GT(result->tree->count(), 1); // what was read is kept
    EXPECT_LT(result->tree->count(), 401);
}

// First contact with a program can take seconds an answer: the capture is ready at its
// budget all the same, and the names of the dictation are not waited for past it.
TEST_F(FrontWindowCaptureTest, TheBudgetHoldsWhenTheProgramAnswersLate)
{
    auto text = node("AXStaticText", {0, 0, 800, 20});
    text->setText("Then I met Alice Johnson.");
    window->setChildren({text->handle()});
    window->setAnswerDelay(1500);
    AxManager manager;
    QElapsedTimer timer;
    timer.start();
    manager.beginFrontWindowCapture(300);
    std::optional<QStringList> names;
    QObject context;
    manager.namesFromFrontWindow(&context, [&](QStringList n) { names = n; });
    ASSERT_TRUE(testsupport::waitFor([&] { return names.has_value(); }, std::chrono::seconds(10)));
    EXPECT_LT(timer.elapsed(), 300 + FrontWindowCapture::budgetGraceMs + 200);
    const auto result = manager.frontWindowCapture().resultIfReady();
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(result->cut);
    ASSERT_TRUE(result->application.has_value());
    EXPECT_EQ(result->application->identifier, "editor");
    // The prompt's description of the focused element does not ask the late program.
    timer.restart();
    EXPECT_FALSE(manager.focusedElementDescription().has_value());
    EXPECT_LT(timer.elapsed(), 100);
    // What the program still owes is answered before the fakes go.
    window->setAnswerDelay(0);
    std::atomic<bool> drained{false};
    AccessibilityService::current().post([&drained] { drained = true; });
    testsupport::waitFor([&] { return drained.load(); }, std::chrono::seconds(10));
}

// A browser met for the first time builds its page's tree while it is first asked: the
// page's people reach the names all the same, from a read within the capture's budget
// before the browser's own controls are walked, or read again when the names are asked.
// A browser whose window the capture could not read, because it has just started and is
// not on the accessibility bus yet, or because its first answers came past the budget:
// the names asked at the stop read its page.
TEST_F(FrontWindowCaptureTest, ABrowserTheCaptureCouldNotReadGivesItsPagesPeopleAtTheStop)
{
    struct Case {
        const char* name;
        bool onTheBus; // at the capture
        int firstAnswerDelayMs;
    };
    for (const Case c : {Case{"not on the bus yet", false, 0}, Case{"answering past the budget", true, 900}}) {
        SCOPED_TRACE(c.name);
        FrontApplication browser = app("firefox");
        browser.pid = c.onTheBus ? 79 : 78;
        frontApps.front = browser;
        auto browserApp = node("AXApplication", {0, 0, 0, 0});
        auto browserWindow = node("AXWindow", {0, 0, 800, 600}, "Call notes");
        browserWindow->addState(AccessibleState::active);
        auto page = node("AXWebArea", {0, 40, 800, 560}, "Call notes");
        auto paragraph = node("AXGroup", {10, 60, 600, 20});
        paragraph->setText(QStringLiteral("Notes from the call with Dorothea Winterbottom and Maximilian Okonkwo."));
        browserWindow->setChildren({page->handle()});
        browserWindow->setMatches([&](const MatchRule& rule) {
            return rule.kinds == QList<ControlKind>{ControlKind::document} ? AccessibleList{page->handle()}
                                                                           : AccessibleList{};
        });
        page->setMatches([&](const MatchRule& rule) {
            return rule.kinds == QList<ControlKind>{ControlKind::documentText} ? AccessibleList{paragraph->handle()}
                                                                               : AccessibleList{};
        });
        browserApp->setChildren({browserWindow->handle()});
        if (c.onTheBus)
            service.addApplication(browser.pid, browserApp->handle());
        browserWindow->setAnswerDelay(c.firstAnswerDelayMs);

        AxManager manager;
        manager.beginFrontWindowCapture(300);
        std::optional<FrontWindowCapture::Result> captured;
        QObject context;
        manager.frontWindowCapture().whenReady(&context, [&](const FrontWindowCapture::Result& r) { captured = r; });
        ASSERT_TRUE(testsupport::waitFor([&] { return captured.has_value(); }, std::chrono::seconds(10)));
        EXPECT_FALSE(captured->tree) << "the capture read the window";
        // The recording goes on meanwhile: the browser joins the bus, its late answers end.
        service.addApplication(browser.pid, browserApp->handle());
        browserWindow->setAnswerDelay(0);
        std::atomic<bool> drained{false};
        AccessibilityService::current().post([&drained] { drained = true; });
        ASSERT_TRUE(testsupport::waitFor([&] { return drained.load(); }, std::chrono::seconds(10)));
        std::optional<QStringList> names;
        manager.namesFromFrontWindow(&context, [&](QStringList n) { names = n; });
        ASSERT_TRUE(testsupport::waitFor([&] { return names.has_value(); }, std::chrono::seconds(10)));
        for (const char* word : {"Dorothea", "Winterbottom", "Maximilian", "Okonkwo"})
            EXPECT_TRUE(names->contains(word)) << word << " missing from " << names->join(", ").toStdString();
        manager.endFrontWindowCapture();
    }
}

TEST_F(FrontWindowCaptureTest, APageMetForTheFirstTimeGivesItsPeople)
{
    frontApps.front = app("firefox");
    // The browser's own controls, slow to answer: walking them takes longer than the budget.
    auto toolbar = node("AXToolbar", {0, 0, 800, 40});
    std::vector<Node> buttons;
    AccessibleList buttonRefs;
    for (int i = 0; i < 60; ++i) {
        buttons.push_back(node("AXButton", {double(i * 12), 0, 10, 30}, QStringLiteral("Tool %1").arg(i)));
        buttons.back()->setAnswerDelay(10);
        buttonRefs.push_back(buttons.back()->handle());
    }
    toolbar->setChildren(buttonRefs);
    auto page = node("AXWebArea", {0, 40, 800, 560}, "Call notes");
    auto paragraph = node("AXGroup", {10, 60, 600, 20});
    paragraph->setText(QStringLiteral("Notes from the call with Dorothea Winterbottom and Maximilian Okonkwo."));
    window->setChildren({toolbar->handle(), page->handle()});
    window->setMatches([&](const MatchRule& rule) {
        return rule.kinds == QList<ControlKind>{ControlKind::document} ? AccessibleList{page->handle()}
                                                                       : AccessibleList{};
    });
    struct Case {
        const char* name;
        int emptySearches; // how many searches of the page's text find nothing yet
        bool builtAfterTheCapture; // the text comes only once the capture is over
    };
    for (const Case c :
         {Case{"built a moment after the first search", 1, false}, Case{"built only after the capture", -1, true}}) {
        SCOPED_TRACE(c.name);
        std::atomic<int> searches{0};
        std::atomic<bool> built{false};
        page->setMatches([&](const MatchRule& rule) {
            if (rule.kinds != QList<ControlKind>{ControlKind::documentText})
                return AccessibleList{};
            const bool shows = c.builtAfterTheCapture ? built.load() : searches++ >= c.emptySearches;
            return shows ? AccessibleList{paragraph->handle()} : AccessibleList{};
        });
        AxManager manager;
        manager.beginFrontWindowCapture(500);
        std::optional<FrontWindowCapture::Result> captured;
        QObject context;
        manager.frontWindowCapture().whenReady(&context, [&](const FrontWindowCapture::Result& r) { captured = r; });
        ASSERT_TRUE(testsupport::waitFor([&] { return captured.has_value(); }, std::chrono::seconds(10)));
        EXPECT_TRUE(captured->cut); // the controls were not all read
        built = true; // the recording goes on meanwhile
        std::optional<QStringList> names;
        QElapsedTimer asked;
        asked.start();
        manager.namesFromFrontWindow(&context, [&](QStringList n) { names = n; });
        ASSERT_TRUE(testsupport::waitFor([&] { return names.has_value(); }, std::chrono::seconds(10)));
        EXPECT_LE(asked.elapsed(), AxManager::captureBudgetMs + FrontWindowCapture::budgetGraceMs + 200);
        for (const char* word : {"Dorothea", "Winterbottom", "Maximilian", "Okonkwo"})
            EXPECT_TRUE(names->contains(word)) << word << " missing from " << names->join(", ").toStdString();
        manager.endFrontWindowCapture();
        for (const auto& b : buttons)
            b->setAnswerDelay(0);
        std::atomic<bool> drained{false};
        AccessibilityService::current().post([&drained] { drained = true; });
        testsupport::waitFor([&] { return drained.load(); }, std::chrono::seconds(10));
        for (const auto& b : buttons)
            b->setAnswerDelay(10);
    }
}

} // namespace
