// A Qt window of this process read back through libatspi on the session's AT-SPI bus.
// Qt answers accessibility requests on the main thread, so the reads run on a worker
// thread while the main thread spins its event loop.
#include "context/AxManager.h"
#include "context/BuildUITrees.h"
#include "platform/accessibility/AtspiAccessibility.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QPlainTextEdit>
#include <QVBoxLayout>
#include <QWidget>
#include <future>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

FrontApplication makeApp(qint64 pid, const QString& name, const QString& identifier)
{
    FrontApplication app;
    app.pid = pid;
    app.name = name;
    app.identifier = identifier;
    return app;
}

template <typename F> auto offMainThread(F&& f)
{
    auto future = std::async(std::launch::async, std::forward<F>(f));
    EXPECT_TRUE(testsupport::waitFor([&] { return future.wait_for(0s) == std::future_status::ready; }, 30s));
    return future.get();
}

class AtspiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "needs the headless session";
        auto* layout = new QVBoxLayout(&window);
        line = new QLineEdit("Hello accessible world");
        area = new QPlainTextEdit("First line\nSecond line");
        password = new QLineEdit("hunter2");
        password->setEchoMode(QLineEdit::Password);
        layout->addWidget(line);
        layout->addWidget(area);
        layout->addWidget(password);
        layout->addWidget(new QLabel("Meeting with Ann Lee and @bob. She will call him tomorrow."));
        layout->addWidget(new QPushButton("Send"));
        window.setWindowTitle("Atspi test window");
        window.resize(400, 300);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(testsupport::waitFor([&] { return QApplication::activeWindow() == &window; }, 5s));
        frontApps.front = makeApp(QCoreApplication::applicationPid(), "Atspi Test", "atspi-test");
        FrontAppProvider::install(&frontApps);
        // The application shows up on the bus shortly after its first window.
        const bool registered = offMainThread([] {
            for (int i = 0; i < 100; ++i) {
                if (AccessibilityService::shared().applicationElement(QCoreApplication::applicationPid()))
                    return true;
                std::this_thread::sleep_for(100ms);
            }
            return false;
        });
        ASSERT_TRUE(registered);
    }
    void TearDown() override { FrontAppProvider::install(nullptr); }

    void focus(QWidget* w)
    {
        w->setFocus();
        ASSERT_TRUE(testsupport::waitFor([&] { return w->hasFocus(); }, 3s));
        testsupport::spin(300ms); // the focus event reaches the bus
    }

    QWidget window;
    QLineEdit* line = nullptr;
    QPlainTextEdit* area = nullptr;
    QLineEdit* password = nullptr;
    FakeFrontAppProvider frontApps;
    AxManager manager;
};

TEST_F(AtspiTest, SelectionFocusAndRoles)
{
    focus(line);
    line->setSelection(6, 10); // "accessible"
    testsupport::spin(100ms);
    EXPECT_EQ(offMainThread([&] { return manager.selectedText(); }), "accessible");

    auto element = offMainThread([&] { return manager.focusedElement(); });
    ASSERT_TRUE(element);
    EXPECT_EQ(element->role, "AXTextField");
    EXPECT_EQ(element->value, "Hello accessible world");
    EXPECT_GT(element->size.width, 0);
    EXPECT_EQ(offMainThread([&] { return manager.focusedElementDescription(); }),
              QString(", role=AXTextField, value=Hello accessible world"));

    line->deselect();
    testsupport::spin(100ms);
    EXPECT_EQ(offMainThread([&] { return manager.selectedText(); }), ""); // no selection: empty

    focus(area);
    element = offMainThread([&] { return manager.focusedElement(); });
    ASSERT_TRUE(element);
    EXPECT_EQ(element->role, "AXTextArea");
    EXPECT_EQ(element->value, "First line\nSecond line");
}

TEST_F(AtspiTest, PasswordFieldGivesNothing)
{
    focus(password);
    password->selectAll();
    testsupport::spin(100ms);
    EXPECT_FALSE(offMainThread([&] { return manager.selectedText(); }).has_value());
    auto element = offMainThread([&] { return manager.focusedElement(); });
    ASSERT_TRUE(element);
    EXPECT_EQ(element->subrole, "AXSecureTextField");
    EXPECT_FALSE(element->value.has_value());
    const auto range = offMainThread([&] {
        return ax::attributeResult<QString>(element->ref, AXName::selectedText);
    });
    EXPECT_TRUE(range.failed());
}

TEST_F(AtspiTest, ReadsOnTheMainThreadOfThisProgramGiveNothingAtOnce)
{
    focus(line);
    EXPECT_FALSE(manager.selectedText().has_value());
}

TEST_F(AtspiTest, TypedLayerOverTheBus)
{
    focus(line);
    const auto [names, hit, count, pid] = offMainThread([&] {
        const AXUIElement app = AccessibilityService::shared().applicationElement(QCoreApplication::applicationPid());
        const auto field = ax::attribute<AXUIElement>(app, AXName::focusedUIElement);
        const auto frame = ax::attribute<CGRect>(*field, AXName::frame);
        const auto found = ax::elementAtPosition(app, frame->center().x, frame->center().y);
        return std::tuple{ax::attributeNames(*field), found && *found == *field,
                          ax::attribute<qint64>(*field, AXName::numberOfCharacters), ax::pid(app)};
    });
    ASSERT_TRUE(names.has_value());
    EXPECT_TRUE(names->contains(AXName::selectedText));
    EXPECT_TRUE(hit); // hit-testing the field's centre finds the field
    EXPECT_EQ(count, 22);
    EXPECT_EQ(pid, QCoreApplication::applicationPid());
    const auto unsupported = offMainThread([&] {
        const AXUIElement app = AccessibilityService::shared().applicationElement(QCoreApplication::applicationPid());
        return ax::attributeResult<QString>(app, AXName::menuBar);
    });
    EXPECT_EQ(unsupported.error(), AXError(AXError::attributeUnsupported));
}

TEST_F(AtspiTest, CapturedTreeHasTheWindowsRolesAndVisibleElements)
{
    const auto trees = offMainThread([&] {
        const AXUIElement app = AccessibilityService::shared().applicationElement(QCoreApplication::applicationPid());
        const auto windowRef = ax::attribute<AXUIElement>(app, AXName::focusedWindow);
        const UIElementPtr window = windowRef ? UIElement::createFull(*windowRef) : nullptr;
        std::optional<UITrees> result;
        if (window)
            result = BuildUITrees(frontApps.front.value(), window, frontApps.front.value(), nullptr, true).buildBlocking();
        return result;
    });
    ASSERT_TRUE(trees.has_value());
    ASSERT_TRUE(trees->frontmostWindowUiTree);
    EXPECT_EQ(trees->menubarUiTree, nullptr); // no global menu bar here
    const auto tree = trees->frontmostWindowUiTree;
    EXPECT_EQ(tree->root()->role, "AXWindow");
    EXPECT_EQ(tree->root()->title, "Atspi test window");
    QStringList found;
    for (const auto& e : tree->allElements())
        if (tree->isVisible(*e))
            found << e->role + "=" + (e->title.value_or(QString()).isEmpty() ? e->value.value_or(QString()) : *e->title);
    EXPECT_TRUE(found.contains("AXButton=Send")) << found.join(" | ").toStdString();
    EXPECT_TRUE(found.contains("AXTextField=Hello accessible world")) << found.join(" | ").toStdString();
    EXPECT_TRUE(found.contains("AXStaticText=Meeting with Ann Lee and @bob. She will call him tomorrow."));
    for (const auto& e : tree->allElements())
        EXPECT_FALSE(e->value.value_or(QString()).contains("hunter2"));
    // The queries find the button by its text.
    const auto send = tree->searchElements("send", false);
    ASSERT_EQ(send.size(), 1);
    EXPECT_EQ(send.first()->role, "AXButton");
}

TEST_F(AtspiTest, NamesFromTheFrontWindow)
{
    std::optional<QStringList> names;
    QObject context;
    manager.namesFromFrontWindow(&context, [&](QStringList n) { names = n; });
    ASSERT_TRUE(testsupport::waitFor([&] { return names.has_value(); }, 30s));
    QStringList sorted = *names;
    sorted.sort();
    EXPECT_EQ(sorted, (QStringList{"@bob", "Ann", "Lee"})) << names->join(", ").toStdString();
}

} // namespace
