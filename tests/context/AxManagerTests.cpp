#include "context/AXEnablerService.h"
#include "context/AxManager.h"
#include "platform/accessibility/FakeAccessibility.h"
#include "platform/x11/DesktopEntries.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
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

std::shared_ptr<FakeAXNode> node(const QString& role, CGRect frame = {0, 0, 100, 20})
{
    auto n = FakeAXNode::make(role);
    n->setBasics(role, frame);
    return n;
}

class AxManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FrontAppProvider::install(&frontApps);
        AccessibilityService::install(&service);
        app = node("AXApplication");
        service.addApplication(4242, app->handle());
        frontApps.front = makeApp(4242, "Text Editor", "org.example.editor");
    }
    void TearDown() override
    {
        FrontAppProvider::install(nullptr);
        AccessibilityService::install(nullptr);
    }
    void focus(const std::shared_ptr<FakeAXNode>& element) { app->set(AXName::focusedUIElement, element->handle()); }

    FakeFrontAppProvider frontApps;
    FakeAccessibilityService service;
    std::shared_ptr<FakeAXNode> app;
    AxManager manager;
};

TEST_F(AxManagerTest, SelectedTextPrefersTheSelection)
{
    auto field = node("AXTextField");
    field->set(AXName::value, "whole text").set(AXName::selectedText, "");
    focus(field);
    EXPECT_EQ(manager.selectedText(), ""); // no selection: empty, not the value

    field->set(AXName::selectedText, "part");
    EXPECT_EQ(manager.selectedText(), "part");

    auto label = node("AXStaticText");
    label->set(AXName::value, "only a value");
    focus(label);
    EXPECT_EQ(manager.selectedText(), "only a value");

    auto button = node("AXButton");
    focus(button);
    EXPECT_FALSE(manager.selectedText().has_value());
}

TEST_F(AxManagerTest, PasswordFieldsGiveNothing)
{
    auto secret = node("AXTextField");
    secret->set(AXName::subrole, AXName::secureTextField).set(AXName::value, "hunter2").set(AXName::selectedText, "hunter2");
    focus(secret);
    EXPECT_FALSE(manager.selectedText().has_value());
    auto element = manager.focusedElement();
    ASSERT_TRUE(element);
    EXPECT_FALSE(element->value.has_value());
    EXPECT_EQ(manager.focusedElementDescription(), ", role=AXTextField, subrole=AXSecureTextField");
}

TEST_F(AxManagerTest, FocusedElementAndItsDescription)
{
    auto area = node("AXTextArea");
    area->set(AXName::value, "notes").set(AXName::title, "");
    focus(area);
    EXPECT_EQ(manager.focusedElementDescription(), ", role=AXTextArea, value=notes");

    focus(node("AXButton"));
    EXPECT_FALSE(manager.focusedElementDescription().has_value());

    app->fail(AXName::focusedUIElement, AXError::noValue);
    EXPECT_EQ(manager.focusedElement(), nullptr);
    frontApps.front.reset();
    EXPECT_EQ(manager.focusedElement(), nullptr);
    EXPECT_FALSE(manager.selectedText().has_value());
    EXPECT_FALSE(manager.frontmostApplicationInfo().has_value());
}

TEST_F(AxManagerTest, BrowserAddresses)
{
    // Firefox: the shown document's address.
    auto window = node("AXWindow");
    auto toolbar = node("AXToolbar");
    auto bar = node("AXTextField");
    bar->set(AXName::value, "example.org/typed");
    toolbar->setChildren({bar->handle()}, AXName::visibleChildren);
    auto page = node("AXWebArea");
    page->set(AXName::url, "https://www.example.com/path?q=1");
    window->setChildren({toolbar->handle(), page->handle()}, AXName::visibleChildren);
    app->set(AXName::focusedWindow, window->handle());

    frontApps.front = makeApp(4242, "Firefox", "firefox");
    EXPECT_EQ(manager.frontmostApplicationInfo(),
              (WorkspaceApplication{"Firefox", "https://www.example.com/path?q=1", "www.example.com"}));

    // Chromium without a document address: the address bar, scheme added.
    page->fail(AXName::url, AXError::attributeUnsupported);
    frontApps.front = makeApp(4242, "Chromium", "chromium");
    EXPECT_EQ(manager.frontmostApplicationInfo(),
              (WorkspaceApplication{"Chromium", "https://example.org/typed", "example.org"}));

    // Not a browser: no address; a blank page address has no host.
    frontApps.front = makeApp(4242, "", "org.example.editor");
    EXPECT_EQ(manager.frontmostApplicationInfo(), (WorkspaceApplication{"", std::nullopt, std::nullopt}));
    EXPECT_EQ(AxManager::hostOf("about:blank"), "");
    EXPECT_EQ(AxManager::hostOf("not a url"), "");
}

TEST_F(AxManagerTest, BrowserChecks)
{
    struct Case {
        const char* id;
        bool browser;
        bool address;
    } cases[] = {{"firefox", true, true}, {"firefox-esr", true, true}, {"google-chrome", true, true},
                 {"brave-browser", true, true}, {"vivaldi-stable", false, true}, {"opera", false, true},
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
    app->fail(AXName::role, AXError::cannotComplete); // not answering yet
    enabler.start();
    EXPECT_EQ(service.setEnabledCalls, 1);
    EXPECT_TRUE(service.isEnabled());
    EXPECT_EQ(app->requestCount(AXName::role), 1);
    app->set(AXName::role, "AXApplication"); // answers from the second attempt on
    ASSERT_TRUE(testsupport::waitFor([&] { return app->requestCount(AXName::role) == 2; }, std::chrono::seconds(3)));
    testsupport::spin(std::chrono::milliseconds(700));
    EXPECT_EQ(app->requestCount(AXName::role), 2); // no further attempts
    ASSERT_FALSE(app->writes().isEmpty());
    EXPECT_EQ(app->writes().first().first, AXName::manualAccessibility);
}

TEST(DesktopEntriesTest, WindowsFindTheirEntry)
{
    testsupport::TempFolder home;
    QDir(home.path()).mkpath("applications/sub");
    auto write = [&](const QString& rel, const QByteArray& body) {
        QFile f(home.filePath("applications/" + rel));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(body);
    };
    write("org.mozilla.firefox.desktop", "[Desktop Entry]\nType=Application\nName=Firefox\nName[de]=Feuerfuchs\nIcon=firefox\nExec=firefox %u\n");
    write("sub/editor.desktop", "[Desktop Entry]\nType=Application\nName=Editor\nStartupWMClass=EdWin\nExec=/usr/bin/ed\n");
    write("hidden.desktop", "[Desktop Entry]\nType=Application\nName=Gone\nHidden=true\n");
    const QByteArray oldHome = qgetenv("XDG_DATA_HOME"), oldDirs = qgetenv("XDG_DATA_DIRS");
    qputenv("XDG_DATA_HOME", home.path().toUtf8());
    qputenv("XDG_DATA_DIRS", "/nonexistent");

    auto firefox = DesktopEntries::forWindow("Navigator", "firefox", "firefox-bin");
    ASSERT_TRUE(firefox);
    EXPECT_EQ(firefox->name, "Firefox"); // the untranslated Name=
    EXPECT_EQ(firefox->id, "org.mozilla.firefox");
    auto editor = DesktopEntries::forWindow("edwin", "EdWin", "ed");
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->id, "sub-editor");
    EXPECT_EQ(DesktopEntries::forWindow("ed", "Ed", "ed")->name, "Editor"); // by the program
    EXPECT_FALSE(DesktopEntries::forWindow("gone", "Gone", "gone").has_value());

    qputenv("XDG_DATA_HOME", oldHome);
    qputenv("XDG_DATA_DIRS", oldDirs);
}

} // namespace
