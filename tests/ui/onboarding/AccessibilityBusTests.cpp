// The accessibility page over the session's real accessibility switch
// (org.a11y.Status.IsEnabled on the AT-SPI bus of the headless session).
#include "OnboardingTestSupport.h"

#include "platform/accessibility/Accessible.h"
#include "ui/kit/Windows.h"
#include "ui/onboarding/OnboardingFlow.h"
#include "ui/onboarding/OnboardingPages.h"
#include "ui/onboarding/OnboardingQml.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QQmlEngine>
#include <QQuickView>
#include <QtTest/QTest>

using namespace onboardingtest;
using namespace std::chrono_literals;

// Runs the accessibility page against the session's real accessibility bus. Set-up needs a display
// and a registered org.a11y.Bus, then switches accessibility off and waits until the service
// reports it, so a test body starts from the off state. One test clicks through the QML window,
// where the first press must switch the service on and the second must reach tab 1; the other
// drives the page model directly and expects the alert.
class AccessibilityBusTest : public OnboardingFixture {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY")) << "run under scripts/headless-session";
        QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
        ASSERT_TRUE(bus && bus->isServiceRegistered(QStringLiteral("org.a11y.Bus")))
            << "the session's accessibility bus is missing: run under scripts/headless-session";
        OnboardingFixture::SetUp();
        ASSERT_TRUE(AccessibilityService::current().setEnabled(false));
        // A successful setEnabled is not taken as proof: the state is read back, for up to two
        // seconds, before the test body may rely on it.
        ASSERT_TRUE(testsupport::waitFor([] { return !AccessibilityService::current().isEnabled(); }, 2s));
    }
    void TearDown() override
    {
        // The view was built on the engine and the fixture's managers, so it goes before them. The
        // QPointer is null when the test made no window, and deleting null does nothing.
        delete window.data();
        AccessibilityService::current().setEnabled(true);
        OnboardingFixture::TearDown();
    }

    QQmlEngine engine;
    QPointer<QQuickView> window;
    PageAudio audio;
    PageShortcuts shortcuts;
};

TEST_F(AccessibilityBusTest, TheOpenActionSwitchesAccessibilityOnAndContinueMovesOnWithoutTheAlert)
{
    EXPECT_FALSE(AccessibilityService::current().isEnabled());
    OnboardingQml::prepareEngine(engine);
    window = makeOnboardingWindow(
        &engine, OnboardingQml::content(modes.get(), models.get(), audio.manager.get(), &shortcuts.registrar));
    ASSERT_TRUE(window && window->rootObject());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    auto* flow = window->rootObject()->property("flow").value<OnboardingFlow*>();
    QQuickItem* page = window->rootObject()->property("page").value<QQuickItem*>();
    QQuickItem* button = find(page, "mainButton");
    ASSERT_TRUE(button);
    ASSERT_EQ(button->property("title").toString(), "Open accessibility preferences");

    // The centre is worked out again at each press, since the layout may move the button when its
    // title changes.
    const auto press = [&] {
        const QPoint centre = button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint();
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre);
        testsupport::spin(100ms);
    };
    press();
    EXPECT_TRUE(testsupport::waitFor([] { return AccessibilityService::current().isEnabled(); }, 2s));
    EXPECT_EQ(button->property("title").toString(), "Continue");
    press();
    // The alert may be missing from the item tree or present but hidden; both count as not raised.
    QQuickItem* alert = find(window->contentItem(), "alertTitle");
    EXPECT_FALSE(alert && alert->isVisible());
    EXPECT_EQ(flow->selectedTab(), 1);
}

TEST_F(AccessibilityBusTest, WithAccessibilityOffContinueRaisesTheAlert)
{
    AccessibilityPageModel page;
    page.pressMainButton();
    ASSERT_TRUE(AccessibilityService::current().setEnabled(false)); // switched off again behind the page's back
    page.pressMainButton();
    EXPECT_TRUE(page.showAlert());
}
