#include "context/AXEnablerService.h"
#include "context/AxManager.h"
#include "context/UITree.h"
#include "platform/accessibility/FakeAccessibility.h"
#include "support/TestSupport.h"

#include <QThreadPool>
#include <future>
#include <gtest/gtest.h>

namespace {

FrontApplication makeApp(qint64 pid, const QString& name, const QString& identifier)
{
    FrontApplication app;
    app.pid = pid;
    app.name = name;
    app.identifier = identifier;
    return app;
}

using Q = FakeAccessible::Question;

template <typename F> auto offMainThread(F&& f)
{
    auto future = std::async(std::launch::async, std::forward<F>(f));
    EXPECT_TRUE(
        testsupport::waitFor([&] { return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    return future.get();
}

std::shared_ptr<FakeAccessible> node(const QString& role, QRectF frame = {0, 0, 100, 20})
{
    return FakeAccessible::make(role, frame);
}

class AxManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        service = FakeAccessibilityService();
        FrontAppProvider::install(&frontApps);
        AccessibilityService::install(&service);
        app = node("AXApplication");
        window = node("AXWindow", {0, 0, 800, 600});
        window->addState(AccessibleState::active);
        app->setChildren({window->handle()});
        service.addApplication(4242, app->handle());
        frontApps.front = makeApp(4242, "Text Editor", "org.example.editor");
    }
    void TearDown() override
    {
        QThreadPool::globalInstance()->waitForDone(); // the enabler's checks
        FrontAppProvider::install(nullptr);
        AccessibilityService::install(nullptr);
    }
    // The element becomes the window's only child and has the focus.
    void focus(const std::shared_ptr<FakeAccessible>& element)
    {
        if (focused && focused != element)
            focused->removeState(AccessibleState::focused);
        focused = element;
        element->addState(AccessibleState::focused);
        window->setChildren({element->handle()});
    }

    FakeFrontAppProvider frontApps;
    FakeAccessibilityService service;
    std::shared_ptr<FakeAccessible> app;
    std::shared_ptr<FakeAccessible> window;
    std::shared_ptr<FakeAccessible> focused; // the element focus() gave the focus last
    AxManager manager;
};

TEST_F(AxManagerTest, SelectedTextPrefersTheSelection)
{
    auto field = node("AXTextField");
    field->setText("whole text");
    focus(field);
    EXPECT_EQ(manager.selectedText(), ""); // no selection: empty, not the value

    field->setSelection({6, 4});
    EXPECT_EQ(manager.selectedText(), "text");

    auto label = node("AXStaticText");
    label->setName("only a value"); // no text interface
    focus(label);
    EXPECT_EQ(manager.selectedText(), "only a value");

    auto button = node("AXButton");
    button->setName("OK");
    focus(button);
    EXPECT_FALSE(manager.selectedText().has_value());
}

TEST_F(AxManagerTest, FocusIsFoundInTheActiveWindowOnly)
{
    // A focused field in a second, inactive window is not the focus; neither is one
    // below an element that is not showing.
    auto other = node("AXWindow", {0, 0, 800, 600});
    auto elsewhere = node("AXTextField");
    elsewhere->setText("elsewhere").addState(AccessibleState::focused);
    other->setChildren({elsewhere->handle()});
    auto hidden = node("AXGroup");
    hidden->removeState(AccessibleState::showing);
    auto underHidden = node("AXTextField");
    underHidden->setText("hidden").addState(AccessibleState::focused);
    hidden->setChildren({underHidden->handle()});
    auto group = node("AXGroup");
    auto field = node("AXTextField");
    field->setText("here").addState(AccessibleState::focused);
    group->setChildren({field->handle()});
    window->setChildren({hidden->handle(), group->handle()});
    app->setChildren({other->handle(), window->handle()});
    EXPECT_EQ(manager.focusedElement()->value, "here");

    // Without an active window the first showing one is taken (its field lost the
    // focus with its window, as toolkits tell).
    window->removeState(AccessibleState::active);
    field->removeState(AccessibleState::focused);
    EXPECT_EQ(manager.focusedElement()->value, "elsewhere");
}

TEST_F(AxManagerTest, PasswordFieldsGiveNothing)
{
    auto secret = node("AXTextField");
    secret->setRole("AXTextField", "AXSecureTextField").setText("hunter2").setSelection({0, 7});
    focus(secret);
    EXPECT_FALSE(manager.selectedText().has_value());
    auto element = manager.focusedElement();
    ASSERT_TRUE(element);
    EXPECT_FALSE(element->value.has_value());
    EXPECT_EQ(manager.focusedElementDescription(), ", role=AXTextField, subrole=AXSecureTextField");
    EXPECT_EQ(secret->requestCount(Q::textInRange), 0);
}

TEST_F(AxManagerTest, FocusedElementAndItsDescription)
{
    auto area = node("AXTextArea");
    area->setText("notes").setName("");
    focus(area);
    EXPECT_EQ(manager.focusedElementDescription(), ", role=AXTextArea, value=notes");

    focus(node("AXButton"));
    EXPECT_FALSE(manager.focusedElementDescription().has_value());

    focused->removeState(AccessibleState::focused);
    window->setChildren({node("AXButton")->handle()}); // nothing has the focus
    EXPECT_EQ(manager.focusedElement(), nullptr);
    frontApps.front.reset();
    EXPECT_EQ(manager.focusedElement(), nullptr);
    EXPECT_FALSE(manager.selectedText().has_value());
    EXPECT_FALSE(manager.frontmostApplicationInfo().has_value());
}

TEST_F(AxManagerTest, InsertionTargets)
{
    struct Case {
        const char* name;
        std::function<void()> arrange;
        InsertionTarget::Kind kind;
        bool canLand;
    };
    const std::vector<Case> cases{
        {"focused text field", [&] { focus(node("AXTextField")); }, InsertionTarget::editableElement, true},
        {"focused button", [&] { focus(node("AXButton")); }, InsertionTarget::notEditable, false},
        {"nothing focused", [&] { window->setChildren({node("AXTextField")->handle()}); },
         InsertionTarget::noFocusedElement, false},
        {"no tree", [&] { frontApps.front = makeApp(999, "Hidden", "org.example.hidden"); },
         InsertionTarget::noAccessibilityTree, true},
        {"terminal",
         [&] {
             frontApps.front = makeApp(999, "XTerm", "debian-xterm");
             frontApps.front->wmClassName = "XTerm";
         },
         InsertionTarget::terminal, true},
        {"no window", [&] { frontApps.front.reset(); }, InsertionTarget::noFrontWindow, false},
    };
    for (const auto& c : cases) {
        SetUp();
        c.arrange();
        const InsertionTarget target = manager.insertionTarget();
        EXPECT_EQ(target.kind, c.kind) << c.name;
        EXPECT_EQ(target.confirmed(), c.kind == InsertionTarget::editableElement || c.kind == InsertionTarget::terminal)
            << c.name;
        EXPECT_EQ(target.pasteCanLand(), c.canLand) << c.name;
    }
    // An editable element of any role takes text.
    SetUp();
    auto editable = node("AXGroup");
    editable->addState(AccessibleState::editable);
    focus(editable);
    EXPECT_EQ(manager.insertionTarget().kind, InsertionTarget::editableElement);

    // The asynchronous form answers on the main thread.
    std::optional<InsertionTarget> answer;
    QObject context;
    manager.checkInsertionTarget(&context, [&](InsertionTarget t) { answer = t; });
    ASSERT_TRUE(testsupport::waitFor([&] { return answer.has_value(); }));
    EXPECT_EQ(answer->kind, InsertionTarget::editableElement);
    EXPECT_EQ(answer->application, "org.example.editor");
}

TEST_F(AxManagerTest, TheFocusToldByEventsIsUsedWhileItHolds)
{
    auto field = node("AXTextField");
    field->setText("told by an event");
    field->addState(AccessibleState::focused);
    service.noteFocusedElement(4242, field->handle()); // as a focus event does
    window->setChildren({});
    const UIElementPtr element = manager.focusedElement();
    ASSERT_TRUE(element);
    EXPECT_EQ(element->value, "told by an event");
    EXPECT_EQ(window->requestCount(Q::children), 0); // no search
    EXPECT_EQ(manager.insertionTarget().kind, InsertionTarget::editableElement);

    // Once it has lost the focus, the window is searched again.
    field->setStates({AccessibleState::showing});
    auto other = node("AXTextField");
    other->setText("searched");
    focus(other);
    const UIElementPtr searched = manager.focusedElement();
    ASSERT_TRUE(searched);
    EXPECT_EQ(searched->value, "searched");
    EXPECT_GT(window->requestCount(Q::children), 0);
}

TEST_F(AxManagerTest, TheMainThreadSearchesTheFocusOnlyBriefly)
{
    // A large window whose focused field comes last in reading order.
    std::vector<AccessibleElement> children;
    std::vector<std::shared_ptr<FakeAccessible>> nodes;
    for (int i = 0; i < 3000; ++i) {
        nodes.push_back(node("AXStaticText"));
        children.push_back(nodes.back()->handle());
    }
    auto field = node("AXTextField");
    field->setText("far down");
    field->addState(AccessibleState::focused);
    children.push_back(field->handle());
    window->setChildren(children);

    EXPECT_FALSE(manager.focusedElement()); // given up within its bound
    int asked = 0;
    for (const auto& n : nodes)
        asked += n->requestCount(Q::states);
    EXPECT_LE(asked, AxManager::mainThreadFocusSearchLimit);

    // Off the main thread the full search finds it, and tells the service.
    const UIElementPtr found = offMainThread([&] { return manager.focusedElement(); });
    ASSERT_TRUE(found);
    EXPECT_EQ(found->value, "far down");
    EXPECT_EQ(service.focusNotes, 1);
    // Then the main thread has it at once.
    const UIElementPtr known = manager.focusedElement();
    ASSERT_TRUE(known);
    EXPECT_EQ(known->value, "far down");
}

TEST_F(AxManagerTest, AWindowThatIsOneFocusedFieldIsTheTarget)
{
    // Qt makes a lone top-level text field the window itself.
    auto lone = node("AXTextField");
    lone->addState(AccessibleState::focused);
    lone->addState(AccessibleState::active);
    lone->addState(AccessibleState::editable);
    app->setChildren({lone->handle()});
    const InsertionTarget target = manager.insertionTarget();
    EXPECT_EQ(target.kind, InsertionTarget::editableElement);
    EXPECT_TRUE(target.pasteCanLand());
}

TEST_F(AxManagerTest, BrowserAddressFromTheApplicationsOwnSearch)
{
    auto page = node("AXWebArea");
    page->setDocumentUrl("https://www.example.com/found");
    window->setMatches([&](const MatchRule& rule) {
        return rule.kinds == QList<ControlKind>{ControlKind::document} ? AccessibleList{page->handle()}
                                                                       : AccessibleList{};
    });
    frontApps.front = makeApp(4242, "Chromium", "chromium");
    const auto info = manager.frontmostApplicationInfo();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->url, "https://www.example.com/found");
    EXPECT_EQ(window->requestCount(Q::children), 0); // no walk
}

TEST_F(AxManagerTest, BrowserAddresses)
{
    // Firefox: the shown document's address.
    auto toolbar = node("AXToolbar");
    auto bar = node("AXTextField");
    bar->setText("example.org/typed");
    toolbar->setChildren({bar->handle()});
    auto page = node("AXWebArea");
    page->setDocumentUrl("https://www.example.com/path?q=1");
    window->setChildren({toolbar->handle(), page->handle()});

    frontApps.front = makeApp(4242, "Firefox", "firefox");
    auto info = manager.frontmostApplicationInfo();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->name, "Firefox");
    EXPECT_EQ(info->pid, 4242);
    EXPECT_EQ(info->url, "https://www.example.com/path?q=1");
    EXPECT_EQ(info->domain, "www.example.com");

    // Chromium without a document address: the address bar, scheme added.
    page->fail(Q::documentUrl, AtspiError::unsupported);
    frontApps.front = makeApp(4242, "Chromium", "chromium");
    info = manager.frontmostApplicationInfo();
    EXPECT_EQ(info->url, "https://example.org/typed");
    EXPECT_EQ(info->domain, "example.org");
    // A local file shows as its path.
    bar->setText("/home/user/notes page.html");
    info = manager.frontmostApplicationInfo();
    EXPECT_EQ(info->url, "file:///home/user/notes%20page.html");
    EXPECT_EQ(info->domain, "");

    // Not a browser: no address; a blank page address has no host.
    frontApps.front = makeApp(4242, "", "org.example.editor");
    info = manager.frontmostApplicationInfo();
    EXPECT_EQ(info->name, "");
    EXPECT_FALSE(info->url.has_value());
    EXPECT_FALSE(info->domain.has_value());
    EXPECT_EQ(AxManager::hostOf("about:blank"), "");
    EXPECT_EQ(AxManager::hostOf("not a url"), "");
}

TEST_F(AxManagerTest, BrowserChecks)
{
    struct Case {
        const char* id;
        bool browser;
        bool address;
    } cases[] = {{"firefox", true, true},          {"firefox-esr", true, true},     {"google-chrome", true, true},
                 {"brave-browser", true, true},    {"vivaldi-stable", false, true}, {"opera", false, true},
                 {"org.gnome.gedit", false, false}};
    for (const auto& c : cases) {
        FrontApplication a = makeApp(1, "x", c.id);
        EXPECT_EQ(isBrowser(a), c.browser) << c.id;
        EXPECT_EQ(isFirefoxFamily(a) || isChromiumFamily(a), c.address) << c.id;
    }
}

TEST_F(AxManagerTest, EnablerSwitchesTheBusOnAndRetries)
{
    AXEnablerService enabler;
    QStringList hints;
    QObject::connect(&enabler, &AXEnablerService::noAccessibilityTree, &enabler,
                     [&](const QString&, const QString& id) { hints << id; });
    app->setChildren({}); // on the bus, no window yet
    enabler.start();
    EXPECT_EQ(service.setEnabledCalls, 1);
    EXPECT_TRUE(service.isEnabled());
    EXPECT_TRUE(service.isScreenReaderEnabled());
    EXPECT_EQ(service.toolkitRequests, 1);
    ASSERT_TRUE(
        testsupport::waitFor([&] { return app->requestCount(Q::children) == 1; })); // checked off the main thread
    window->setChildren({node("AXTextField")->handle()});
    app->setChildren({window->handle()}); // a window from the second attempt on
    ASSERT_TRUE(testsupport::waitFor([&] { return app->requestCount(Q::children) == 2; }, std::chrono::seconds(3)));
    testsupport::spin(std::chrono::milliseconds(700));
    EXPECT_EQ(app->requestCount(Q::children), 2); // no further attempts
    EXPECT_TRUE(hints.isEmpty());
    EXPECT_FALSE(enabler.exposesNoTree("org.example.editor"));
}

// The screen-reader flag is the session's: the enabler turns it on and, when it ends,
// gives it the value it found, so that programs started after this one do not take a
// screen reader to be running.
TEST_F(AxManagerTest, EnablerGivesTheScreenReaderFlagBackAsItFoundIt)
{
    for (const bool before : {false, true}) {
        SCOPED_TRACE(before ? "on before" : "off before");
        service.setScreenReaderEnabled(before);
        {
            AXEnablerService enabler;
            enabler.start();
            EXPECT_TRUE(service.isScreenReaderEnabled());
        }
        EXPECT_EQ(service.isScreenReaderEnabled(), before);
    }
}

TEST_F(AxManagerTest, EnablerReportsAnApplicationWhoseWindowStaysEmpty)
{
    AXEnablerService enabler;
    QStringList hints;
    QObject::connect(&enabler, &AXEnablerService::noAccessibilityTree, &enabler,
                     [&](const QString&, const QString& id) { hints << id; });
    frontApps.front = makeApp(4242, "Chromium", "chromium");
    enabler.start(); // the window is on the bus, but nothing is in it
    ASSERT_TRUE(testsupport::waitFor([&] { return !hints.isEmpty(); }, std::chrono::seconds(8)));
    EXPECT_EQ(hints, QStringList{"chromium"});
    EXPECT_EQ(manager.insertionTarget().kind, InsertionTarget::noAccessibilityTree);
    EXPECT_TRUE(manager.insertionTarget().pasteCanLand());
}

// A browser shows its window at once and fills it seconds later: what counts is how long
// the window stayed empty after it appeared, not the time since the program came up.
TEST_F(AxManagerTest, EnablerWaitsForAWindowThatIsStillFilling)
{
    AXEnablerService enabler;
    QStringList hints;
    QObject::connect(&enabler, &AXEnablerService::noAccessibilityTree, &enabler,
                     [&](const QString&, const QString& id) { hints << id; });
    frontApps.front = makeApp(4242, "Chromium", "chromium");
    app->setChildren({}); // starting: no window yet
    enabler.start();
    testsupport::spin(std::chrono::milliseconds(2000));
    app->setChildren({window->handle()}); // the window, empty
    testsupport::spin(std::chrono::milliseconds(3500));
    window->setChildren({node("AXTextField")->handle()}); // its tree is there
    testsupport::spin(std::chrono::milliseconds(1500));
    EXPECT_TRUE(hints.isEmpty()) << "reported while the window was still filling";
    EXPECT_FALSE(enabler.exposesNoTree("chromium"));
    EXPECT_EQ(app->mainThreadRequestCount() + window->mainThreadRequestCount(), 0);
}

TEST_F(AxManagerTest, EnablerReportsAnApplicationWithoutTreeOnce)
{
    AXEnablerService enabler;
    QStringList hints;
    QObject::connect(&enabler, &AXEnablerService::noAccessibilityTree, &enabler,
                     [&](const QString&, const QString& id) { hints << id; });
    app->setChildren({});
    frontApps.front = makeApp(4242, "Chromium", "chromium");
    enabler.start();
    ASSERT_TRUE(testsupport::waitFor([&] { return !hints.isEmpty(); }, std::chrono::seconds(8)));
    EXPECT_EQ(app->requestCount(Q::children), 10);
    EXPECT_TRUE(enabler.exposesNoTree("chromium"));
    EXPECT_EQ(manager.insertionTarget().kind, InsertionTarget::noAccessibilityTree); // answered at once

    frontApps.activate(*frontApps.front); // active again: tried again, not reported again
    ASSERT_TRUE(testsupport::waitFor([&] { return app->requestCount(Q::children) >= 20; }, std::chrono::seconds(8)));
    testsupport::spin(std::chrono::milliseconds(200));
    EXPECT_EQ(hints, QStringList{"chromium"});
}

// Names come from what the window shows and from the focused field; not from the window's
// title (a browser repeats it in its tab and page), the program's name, or a heading in
// title case.
TEST(WindowNamesFromText, WhatTheWindowShowsNotItsTitle)
{
    auto element = [](const QString& role, std::optional<QString> title, std::optional<QString> value) {
        static int n = 0;
        auto e = std::make_shared<UIElement>(AccessibleElement(), QStringLiteral("N%1").arg(++n), role,
                                             QRectF(0, 0, 100, 20));
        e->title = std::move(title);
        e->value = std::move(value);
        return e;
    };
    auto window = element("AXWindow", QString("Acceptance Notes Page \u2014 Mozilla Firefox"), std::nullopt);
    auto tree = UITree::create(window);
    auto page = element("AXWebArea", QString("Acceptance Notes Page"), std::nullopt);
    tree->addChild(page, *window);
    for (const auto& [title, value] : std::vector<std::pair<std::optional<QString>, std::optional<QString>>>{
             {QString("Quarterly Planning Review"), std::nullopt},
             {std::nullopt, QString("Notes from the call with Dana Whitfield\uFFFC and Marcus Oyelaran.")},
             {QString("Acceptance Notes Page"), std::nullopt}})
        tree->addChild(element("AXGroup", title, value), *page);
    EXPECT_EQ(AxManager::namesInWindow(*tree, "Firefox", QString("Reply to Carol Smith about the offer")),
              (QStringList{"Dana", "Whitfield", "Marcus", "Oyelaran", "Carol", "Smith"}));
    EXPECT_EQ(AxManager::namesInWindow(*tree, "Firefox"), (QStringList{"Dana", "Whitfield", "Marcus", "Oyelaran"}));
}

} // namespace
