// Renders every onboarding page, light and dark, to PNG files under
// ${CMAKE_BINARY_DIR}/screenshots/onboarding.
#include "DownloadServer.h"
#include "OnboardingTestSupport.h"

#include "ui/kit/Windows.h"
#include "ui/onboarding/OnboardingFlow.h"
#include "ui/onboarding/OnboardingQml.h"

#include <QDir>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlExpression>
#include <QQuickView>

using namespace onboardingtest;
using namespace std::chrono_literals;

namespace {
// The macro has to expand to a string literal, since it is joined to the next literal at compile
// time.
const QString kDir = QStringLiteral(SAYLOFT_SCREENSHOT_DIR "/onboarding");
}

// Hosts the whole onboarding view in a real window over fake accessibility, audio and shortcuts. A
// test moves to a page with show(), changes some state, calls settle() and then save().
class ScreenshotTest : public OnboardingFixture {
protected:
    void SetUp() override
    {
        // Has to come first: it creates the mode and model managers that are passed to the view
        // below.
        OnboardingFixture::SetUp();
        QDir().mkpath(kDir);
        OnboardingQml::prepareEngine(engine);
        ModeManager::setProcessorFamilyForTesting(ModeManager::ProcessorFamily::x86_64);
        accessibility.trusted = false;
        server.serve();
        view = std::make_unique<QQuickView>(&engine, nullptr);
        view->setResizeMode(QQuickView::SizeRootObjectToView);
        const QVariantMap properties{
            {"modeManager", QVariant::fromValue(modes.get())},
            {"modelManager", QVariant::fromValue(models.get())},
            {"audioManager", QVariant::fromValue(audio.manager.get())},
            {"registrar", QVariant::fromValue(&shortcuts.registrar)},
            {"preferredLanguages", QStringList{"de-DE"}},
        };
        // A fatal failure in SetUp keeps the test body from running, so the body can rely on a
        // root object.
        ASSERT_TRUE(hostQmlContent(view.get(),
                                   QmlContent::moduleType(OnboardingQml::uri, OnboardingQml::viewType, properties)));
        view->show();
    }
    OnboardingFlow* flow() const { return view->rootObject()->property("flow").value<OnboardingFlow*>(); }
    QQuickItem* page() const { return view->rootObject()->property("page").value<QQuickItem*>(); }
    // Evaluated in the root object's context so that the name Theme resolves. The test passes 1
    // for light and 2 for dark.
    void setAppearance(int value)
    {
        QQmlExpression(qmlContext(view->rootObject()), view->rootObject(),
                       QStringLiteral("Theme.appearanceOverride = %1").arg(value))
            .evaluate();
    }
    void show(int tab)
    {
        flow()->setSelectedTab(tab);
        settle();
    }
    // Lets the page change play out, then delivers deferred deletions so discarded items are gone
    // before the size is read. The view sizes its root and not the reverse, so the window is
    // fitted to the implicit size by hand, and the second spin leaves time to lay out and redraw.
    void settle()
    {
        testsupport::spin(350ms);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QQuickItem* root = view->rootObject();
        view->resize(int(root->implicitWidth()), int(root->implicitHeight()));
        testsupport::spin(100ms);
    }
    // The ASSERT leaves only this function, so the test goes on to the next picture. The width is
    // in device pixels: 550 holds at a scale of 1, while a scale of 2 would give 1100.
    void save(const QString& name, const QString& suffix)
    {
        const QImage image = view->grabWindow();
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.width(), 550);
        EXPECT_TRUE(image.save(kDir + u'/' + name + u'-' + suffix + QStringLiteral(".png"))) << name.toStdString();
    }

    // Declared before the view, so the view is destroyed while its engine still exists.
    QQmlEngine engine;
    std::unique_ptr<QQuickView> view;
    PageAccessibility accessibility;
    PageAudio audio;
    PageShortcuts shortcuts;
    DownloadServer server{1000, 400};
    FakeAlertPresenter alerts;
};

TEST_F(ScreenshotTest, EveryPageLightAndDark)
{
    // Both passes share one fixture, so the second starts from whatever the first left behind.
    for (const auto& [appearance, suffix] :
         {std::pair{1, QStringLiteral("light")}, std::pair{2, QStringLiteral("dark")}}) {
        setAppearance(appearance);
        // The first pass downloads this model; without the deletion the dark pass would have no
        // download to show.
        models->deleteModelFile(QStringLiteral("base"));
        show(0);
        save("0-accessibility", suffix);
        QMetaObject::invokeMethod(page()->property("model").value<QObject*>(), "pressMainButton");
        QMetaObject::invokeMethod(page()->property("model").value<QObject*>(), "pressMainButton");
        settle();
        save("0-accessibility-alert", suffix);

        show(1);
        save("1-language", suffix);

        show(2);
        save("2-model-download", suffix);
        QMetaObject::invokeMethod(page()->property("model").value<QObject*>(), "pressMainButton");
        // The server's 400 out of 1000 gives exactly 0.4, so comparing doubles with == works.
        // Progress rests there until finish(), which keeps the picture stable.
        ASSERT_TRUE(testsupport::waitFor([&] { return models->downloadProgress(QStringLiteral("base")) == 0.4; }));
        settle();
        save("2-model-downloading", suffix);
        server.finish();
        ASSERT_TRUE(testsupport::waitFor([&] { return models->downloadProgress(QStringLiteral("base")) == 1.0; }));
        settle();
        save("2-model-continue", suffix);

        show(3);
        save("3-microphone", suffix);

        show(4);
        save("4-dictation-waiting", suffix);
        // Sent straight through the hub, so the page shows its recording state without any audio
        // being captured.
        emit Notifications::hub().recordingStarted();
        settle();
        save("4-dictation-recording", suffix);
        shortcuts.setHeldElsewhere(true);
        settle();
        save("4-dictation-no-shortcut", suffix);
        // Gives the shortcut back, so the dark pass does not begin with it refused.
        shortcuts.setHeldElsewhere(false);

        show(5);
        save("5-app-menu", suffix);
        show(6);
        save("6-completion", suffix);
    }
}
