// Where the desktop tells a paste went, as the insertion step asks it after the paste
// (DesktopInsertion::checkLanding over the front application's accessibility tree): a
// focused field that takes text or a terminal takes it, a program whose tree tells nothing
// is unknown, and anything else is nowhere the text can land.
#include "app/DesktopInsertion.h"
#include "context/AxManager.h"
#include "context/ClipboardManager.h"
#include "platform/accessibility/FakeAccessibility.h"
#include "platform/x11/FrontApp.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace sayloft::app;
using Target = InsertionPort::Target;

namespace {

// Each element made here gets the same 100 by 20 frame, so the cases built on it differ by role
// and state, not by geometry.
std::shared_ptr<FakeAccessible> accessible(const QString& role)
{
    return FakeAccessible::make(role, QRectF(0, 0, 100, 20));
}

FrontApplication frontApplication(qint64 pid, const QString& name, const QString& identifier)
{
    FrontApplication app;
    app.pid = pid;
    app.name = name;
    app.identifier = identifier;
    return app;
}

// The fakes are installed process-wide and the destructor installs null, so only one Desktop may
// be alive at a time: a second would replace the first's fakes, then leave none installed.
struct Desktop {
    FakeFrontAppProvider frontApps;
    FakeAccessibilityService service;
    std::shared_ptr<FakeAccessible> app = accessible("AXApplication");
    std::shared_ptr<FakeAccessible> window = FakeAccessible::make("AXWindow", QRectF(0, 0, 800, 600));
    Desktop()
    {
        FrontAppProvider::install(&frontApps);
        AccessibilityService::install(&service);
        window->addState(AccessibleState::active);
        app->setChildren({window->handle()});
        // The pid ties the front application to its tree. A case that puts pid 999 in front
        // therefore has no tree registered for it.
        service.addApplication(4242, app->handle());
        frontApps.front = frontApplication(4242, "Text Editor", "org.example.editor");
    }
    ~Desktop()
    {
        // Both are uninstalled while the members still exist, so no installed pointer outlives its
        // fake.
        FrontAppProvider::install(nullptr);
        AccessibilityService::install(nullptr);
    }
    // Replaces the window's children, leaving the new focused element as its only one.
    void focus(const QString& role)
    {
        auto element = accessible(role);
        element->addState(AccessibleState::focused);
        window->setChildren({element->handle()});
    }
};

TEST(DesktopInsertion, TheLandingIsToldByWhatHasTheFocus)
{
    struct Case {
        const char* name;
        std::function<void(Desktop&)> arrange;
        Target landing;
    };
    // An unfocused text field gives nowhere, while an empty window gives unknown: a tree with
    // content can rule a landing out, an empty one cannot.
    const std::vector<Case> cases{
        {"a focused text field", [](Desktop& d) { d.focus("AXTextField"); }, Target::editableElement},
        {"a focused button", [](Desktop& d) { d.focus("AXButton"); }, Target::nowhere},
        {"nothing focused", [](Desktop& d) { d.window->setChildren({accessible("AXTextField")->handle()}); },
         Target::nowhere},
        {"a program that shows no tree",
         [](Desktop& d) { d.frontApps.front = frontApplication(999, "Hidden", "org.example.hidden"); },
         Target::unknown},
        {"a window with nothing in it on the bus", [](Desktop& d) { d.window->setChildren({}); }, Target::unknown},
        {"a terminal",
         [](Desktop& d) {
             // Pid 999 has no tree here either, as in the hidden program's case; only the name,
             // identifier and window class can turn unknown into editableElement.
             d.frontApps.front = frontApplication(999, "XTerm", "debian-xterm");
             d.frontApps.front->wmClassName = "XTerm";
         },
         Target::editableElement},
        {"no front window", [](Desktop& d) { d.frontApps.front.reset(); }, Target::nowhere},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each case because arrange changes it, and declared before the managers so
        // that its fakes are still installed when they are destroyed.
        Desktop desktop;
        c.arrange(desktop);
        ClipboardManager clipboard;
        AxManager ax;
        DesktopInsertion insertion(clipboard, ax);
        std::optional<Target> answer;
        QObject context;
        insertion.checkLanding(&context, [&](Target landing) { answer = landing; });
        // Stays empty until the callback runs; a timeout ends the whole test here, before the
        // dereference below and the remaining cases.
        ASSERT_TRUE(testsupport::waitFor([&] { return answer.has_value(); }));
        EXPECT_EQ(*answer, c.landing);
    }
}

} // namespace
