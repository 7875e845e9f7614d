// A Qt window of this process read back through libatspi on the session's AT-SPI bus.
// Qt answers accessibility requests on the main thread, so the reads run on a worker
// thread while the main thread spins its event loop.
#include "context/AxManager.h"
#include "context/BuildUITrees.h"
#include "context/ElementSearch.h"
#include "platform/accessibility/AtspiAccessibility.h"
#include "support/TestSupport.h"
#include "TreeDescription.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QToolBar>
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

// Runs f on a worker thread, spins the main event loop until it is done and returns its result.
// Lambdas may capture locals by reference, because get() returns only after f has ended.
template <typename F> auto offMainThread(F&& f)
{
    // The async policy is required. A deferred future would never report ready, and f would then
    // run inside get() on the main thread, which could not answer its own accessibility requests.
    auto future = std::async(std::launch::async, std::forward<F>(f));
    EXPECT_TRUE(testsupport::waitFor([&] { return future.wait_for(0s) == std::future_status::ready; }, 30s));
    return future.get();
}

// Shows a real window with known texts and names this process as the front application, so
// AxManager reads the window back over the bus. Googletest builds a new fixture for each test, so
// focus and selection never carry over. The tests rely on the exact widget texts, so a changed
// string here changes expected values further down.
class AtspiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp skips the test body, so no test goes on without a display, an
        // active window or a registered application.
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY")) << "run under scripts/headless-session";
        auto* layout = new QVBoxLayout(&window);
        line = new QLineEdit("Hello accessible world");
        area = new QPlainTextEdit("First line\nSecond line");
        password = new QLineEdit("hunter2");
        password->setEchoMode(QLineEdit::Password);
        layout->addWidget(line);
        layout->addWidget(area);
        layout->addWidget(password);
        // The two labels supply the names NamesFromTheFrontWindow expects. "Meeting", "She" and
        // "Then" are capitalised only because they start a sentence and must not be reported;
        // "Alice" starts a sentence too, but also stands inside one.
        layout->addWidget(new QLabel("Meeting with Ann Lee and @bob. She will call him tomorrow."));
        layout->addWidget(new QLabel("Alice wrote back. Then I met Alice Johnson in Berlin."));
        // Title-case labels of menus and tool bars are no names.
        auto* menuBar = new QMenuBar;
        for (const char* title : {"File", "Open Recent", "New Window"})
            menuBar->addMenu(title)->addAction("Close Tab");
        layout->setMenuBar(menuBar);
        auto* toolBar = new QToolBar;
        for (const char* title : {"Save As", "Print Preview", "Find Next"})
            toolBar->addAction(title);
        layout->addWidget(toolBar);
        send = new QPushButton("Send");
        layout->addWidget(send);
        window.setWindowTitle("Atspi test window");
        window.resize(400, 300);
        window.show();
        window.activateWindow();
        // Qt gives a widget keyboard focus only within the active window, so focus() would time
        // out if the tests began before this.
        ASSERT_TRUE(testsupport::waitFor([&] { return QApplication::activeWindow() == &window; }, 5s));
        // The process id links the fake front application to the one on the bus; the lookups below
        // use the same id.
        frontApps.front = makeApp(QCoreApplication::applicationPid(), "Atspi Test", "atspi-test");
        FrontAppProvider::install(&frontApps);
        // The application shows up on the bus shortly after its first window.
        const bool registered = offMainThread([] {
            // Tries up to 100 times with 100 ms between, about 10 s of sleeping, which fits in the
            // 30 s that offMainThread waits. An empty handle counts as false and means not
            // registered yet.
            for (int i = 0; i < 100; ++i) {
                if (AccessibilityService::current().applicationElement(QCoreApplication::applicationPid()))
                    return true;
                std::this_thread::sleep_for(100ms);
            }
            return false;
        });
        ASSERT_TRUE(registered);
    }
    // Runs before the fixture's members are destroyed, so the installed provider never points at a
    // dead frontApps.
    void TearDown() override { FrontAppProvider::install(nullptr); }

    // Moves the focus and gives the bus time to learn of it; a read made straight away could still
    // find the previous widget. It returns void because ASSERT_TRUE needs that.
    void focus(QWidget* w)
    {
        w->setFocus();
        ASSERT_TRUE(testsupport::waitFor([&] { return w->hasFocus(); }, 3s));
        testsupport::spin(300ms); // the focus event reaches the bus
    }

    // The window owns the widgets through its layout and deletes them, so the pointers below are
    // plain references to its children.
    QWidget window;
    QLineEdit* line = nullptr;
    QPlainTextEdit* area = nullptr;
    QLineEdit* password = nullptr;
    QPushButton* send = nullptr;
    FakeFrontAppProvider frontApps;
    AxManager manager;
};

TEST_F(AtspiTest, SelectionFocusAndRoles)
{
    focus(line);
    // Start and length: six characters, "Hello ", are skipped and the next ten are "accessible".
    line->setSelection(6, 10); // "accessible"
    testsupport::spin(100ms);
    EXPECT_EQ(offMainThread([&] { return manager.selectedText(); }), "accessible");

    auto element = offMainThread([&] { return manager.focusedElement(); });
    ASSERT_TRUE(element);
    EXPECT_EQ(element->role, "AXTextField");
    EXPECT_EQ(element->value, "Hello accessible world");
    EXPECT_GT(element->size.width(), 0);
    EXPECT_EQ(offMainThread([&] { return manager.focusedElementDescription(); }),
              QString(", role=AXTextField, value=Hello accessible world"));

    line->deselect();
    testsupport::spin(100ms);
    // The result is an empty string and not nullopt. Nullopt is kept for text that could not or
    // must not be read, as in the password and main-thread tests.
    EXPECT_EQ(offMainThread([&] { return manager.selectedText(); }), ""); // no selection: empty

    // The same manager is asked again after the focus has moved, so the answer must follow the
    // focus. The multi-line widget gives AXTextArea and keeps the line break in its value.
    focus(area);
    element = offMainThread([&] { return manager.focusedElement(); });
    ASSERT_TRUE(element);
    EXPECT_EQ(element->role, "AXTextArea");
    EXPECT_EQ(element->value, "First line\nSecond line");
}

TEST_F(AtspiTest, PasswordFieldGivesNothing)
{
    focus(password);
    // With the whole text selected, a missing answer can only come from the protection of the
    // field and not from an empty selection.
    password->selectAll();
    testsupport::spin(100ms);
    EXPECT_FALSE(offMainThread([&] { return manager.selectedText(); }).has_value());
    auto element = offMainThread([&] { return manager.focusedElement(); });
    ASSERT_TRUE(element);
    // The field is still found and can be recognised by its subrole; only its content is withheld.
    EXPECT_EQ(element->subrole, "AXSecureTextField");
    EXPECT_FALSE(element->value.has_value());
    // The backend itself refuses the text of a password entry.
    const auto [text, selection] = offMainThread([&] {
        return std::pair{element->ref.text(), element->ref.selection()};
    });
    EXPECT_EQ(text.error(), AtspiError::unsupported);
    EXPECT_EQ(selection.error(), AtspiError::unsupported);
}

TEST_F(AtspiTest, ReadsOnTheMainThreadOfThisProgramGiveNothingAtOnce)
{
    focus(line);
    // Called without offMainThread on purpose: waiting here for a reply that this same thread has
    // to give would block. A focused line without a selection otherwise gives an empty string, so
    // nullopt shows that nothing was read.
    EXPECT_FALSE(manager.selectedText().has_value());
}

TEST_F(AtspiTest, TypedQuestionsOverTheBus)
{
    focus(line);
    line->setSelection(0, 5);
    testsupport::spin(100ms);
    // Collects the answers on the worker so they can be checked on the main thread. The defaults
    // stand for "no answer", so a question that fails or is never reached shows up as a failed
    // expectation.
    struct Answers {
        bool hit = false;
        std::optional<qint64> count, pid;
        std::optional<TextRange> selection;
        std::optional<QString> windowName, selected;
        bool focusedShowing = false;
        bool sameAgain = false;
        std::optional<AtspiError> documentError;
    };
    const Answers a = offMainThread([&] {
        Answers out;
        const AccessibleElement app
            = AccessibilityService::current().applicationElement(QCoreApplication::applicationPid());
        // The search goes down in steps, from the application to its active window to the focused
        // field. If no field is found, the untouched defaults are returned.
        const AccessibleElement window = elements::activeWindow(app);
        const AccessibleElement field = elements::focusedDescendant(window);
        if (!field)
            return out;
        // The hit test uses the centre of the frame, a point well inside the field. If the frame
        // cannot be read, a failed result takes the place of the lookup and hit stays false.
        const auto frame = field.extents();
        const auto found
            = frame.ok() ? app.elementAt(frame.value().center()) : AtspiResult<AccessibleElement>(AtspiError::failed);
        out.hit = found.ok() && found.value() == field;
        if (auto n = field.characterCount(); n.ok())
            out.count = n.value();
        // The range just read is passed back to textInRange, so this also shows that both calls
        // count characters alike: {0, 5} gives "Hello".
        if (auto s = field.selection(); s.ok()) {
            out.selection = s.value();
            if (auto t = field.textInRange(s.value()); t.ok())
                out.selected = t.value();
        }
        if (auto p = app.processId(); p.ok())
            out.pid = p.value();
        if (auto n = window.name(); n.ok())
            out.windowName = n.value();
        out.focusedShowing = field.states().ok() && field.states().value().has(AccessibleState::showing);
        out.sameAgain = elements::focusedDescendant(window) == field; // two handles of one element
        out.documentError = field.documentUrl().ok() ? std::nullopt : std::optional(field.documentUrl().error());
        return out;
    });
    EXPECT_TRUE(a.hit); // hit-testing the field's centre finds the field
    // "Hello accessible world" has 5 + 1 + 10 + 1 + 5 = 22 characters.
    EXPECT_EQ(a.count, 22);
    EXPECT_EQ(a.selection, (TextRange{0, 5}));
    EXPECT_EQ(a.selected, "Hello");
    EXPECT_EQ(a.pid, QCoreApplication::applicationPid());
    EXPECT_EQ(a.windowName, "Atspi test window");
    EXPECT_TRUE(a.focusedShowing);
    EXPECT_TRUE(a.sameAgain);
    EXPECT_EQ(a.documentError, AtspiError::unsupported); // a line edit is no document
}

TEST_F(AtspiTest, CapturedTreeHasTheWindowsRolesAndVisibleElements)
{
    const auto trees = offMainThread([&] {
        const AccessibleElement app
            = AccessibilityService::current().applicationElement(QCoreApplication::applicationPid());
        const AccessibleElement windowRef = elements::activeWindow(app);
        // createFull gives null when role, position or size cannot be read. The result then stays
        // empty and the assertion after the worker reports it.
        const UIElementPtr window = windowRef ? UIElement::createFull(windowRef) : nullptr;
        std::optional<UITrees> result;
        if (window)
            result = BuildUITrees(frontApps.front.value(), window, true).buildBlocking();
        return result;
    });
    ASSERT_TRUE(trees.has_value());
    ASSERT_TRUE(trees->frontmostWindowUiTree);
    const auto tree = trees->frontmostWindowUiTree;
    EXPECT_EQ(tree->root()->role, "AXWindow");
    EXPECT_EQ(tree->root()->title, "Atspi test window");
    QStringList found;
    // Each visible element is noted as role=text, with the title as text or, if that is missing or
    // empty, the value. The button therefore appears as "AXButton=Send" and the line edit with its
    // content.
    for (const auto& e : tree->allElements())
        if (tree->isVisible(*e))
            found << e->role + "="
                    + (e->title.value_or(QString()).isEmpty() ? e->value.value_or(QString()) : *e->title);
    EXPECT_TRUE(found.contains("AXButton=Send")) << found.join(" | ").toStdString();
    EXPECT_TRUE(found.contains("AXTextField=Hello accessible world")) << found.join(" | ").toStdString();
    EXPECT_TRUE(found.contains("AXStaticText=Meeting with Ann Lee and @bob. She will call him tomorrow."));
    // Looks through all elements and not just the visible ones, since the password must not be
    // anywhere in the tree.
    for (const auto& e : tree->allElements())
        EXPECT_FALSE(e->value.value_or(QString()).contains("hunter2"));
    // The queries find the button by its text.
    const auto send = tree->searchElements("send", false);
    // The lower-case query finds "Send", so case is ignored here. No other text in the window
    // contains the word, hence exactly one match.
    ASSERT_EQ(send.size(), 1);
    EXPECT_EQ(send.first()->role, "AXButton");
}

TEST_F(AtspiTest, AWindowReadAtOnceGivesTheTreeAndNamesOfTheWalk)
{
    focus(line);
    // Holds both trees and what was learned from their handles. The handle questions need the bus
    // and so have to be asked on the worker, before the trees are compared on the main thread.
    struct Read {
        std::shared_ptr<UITree> bulk, walked;
        size_t subtreeSize = 0;
        QString lineText; // asked again through the handle the read at once gave
        bool sameHandle = false;
        bool distinctHandles = true;
    };
    const Read read = offMainThread([&] {
        Read r;
        const AccessibleElement app
            = AccessibilityService::current().applicationElement(QCoreApplication::applicationPid());
        const AccessibleElement windowRef = elements::activeWindow(app);
        const UIElementPtr window = windowRef ? UIElement::createFull(windowRef) : nullptr;
        if (!window)
            return r;
        // The bridge answers the read at once (the walk is no stand-in for it here).
        if (const auto subtree = windowRef.subtree(SubtreeRequest{}); subtree.ok())
            r.subtreeSize = subtree.value().elements.size();
        // Builds the tree twice from the same window record, first in bulk and then by walking, so
        // that any difference comes from the way of reading.
        for (bool inBulk : {true, false}) {
            BuildUITrees build(frontApps.front.value(), window, true);
            build.setReadInBulk(inBulk);
            const auto trees = build.buildBlocking();
            (inBulk ? r.bulk : r.walked) = trees ? trees->frontmostWindowUiTree : nullptr;
        }
        // With either tree missing there is nothing to compare; the null pointer makes the first
        // assertion below fail.
        if (!r.bulk || !r.walked)
            return r;
        // Handles of different elements differ, asked anything yet or not.
        const auto all = r.bulk->allElements();
        for (qsizetype i = 1; i < all.size(); ++i)
            r.distinctHandles = r.distinctHandles && !(all[i]->ref == all[i - 1]->ref);
        // Finds the line edit by its value, asks for its text again through the bulk handle, then
        // looks in the walked tree for an equal handle with the same value.
        for (const auto& e : r.bulk->allElements())
            if (e->value == QStringLiteral("Hello accessible world")) {
                r.lineText = e->ref.text().ok() ? e->ref.text().value() : QStringLiteral("(no answer)");
                for (const auto& w : r.walked->allElements())
                    r.sameHandle = r.sameHandle || (w->ref == e->ref && w->value == e->value);
            }
        return r;
    });
    ASSERT_TRUE(read.bulk && read.walked);
    EXPECT_GT(read.subtreeSize, 10u);
    // Comparing the trees as joined text makes a failure print both in full, so the differing
    // element can be seen.
    EXPECT_EQ(describeTree(*read.bulk).join("\n").toStdString(), describeTree(*read.walked).join("\n").toStdString());
    EXPECT_GT(read.bulk->count(), 10);
    EXPECT_EQ(AxManager::namesInWindow(*read.bulk, "Atspi Test", std::nullopt),
              AxManager::namesInWindow(*read.walked, "Atspi Test", std::nullopt));
    // The handles of the read serve later questions, and are the walk's elements.
    EXPECT_EQ(read.lineText, "Hello accessible world");
    EXPECT_TRUE(read.sameHandle);
    EXPECT_TRUE(read.distinctHandles);
    for (const auto& e : read.bulk->allElements())
        EXPECT_FALSE(e->value.value_or(QString()).contains("hunter2"));
}

TEST_F(AtspiTest, InsertionTargetOfTheFocusedWidget)
{
    focus(area);
    EXPECT_EQ(offMainThread([&] { return manager.insertionTarget().kind; }), InsertionTarget::editableElement);
    // The button takes the focus without accepting text, so the kind has to change with the
    // focused widget.
    focus(send);
    EXPECT_EQ(offMainThread([&] { return manager.insertionTarget().kind; }), InsertionTarget::notEditable);
}

TEST_F(AtspiTest, SearchBelowAnElementFindsTheControls)
{
    const QStringList found = offMainThread([&] {
        QStringList out;
        const AccessibleElement app
            = AccessibilityService::current().applicationElement(QCoreApplication::applicationPid());
        // Uses the search rule of BuildUITree itself, so the test covers the very set of roles the
        // tree builder asks for.
        const auto matches = elements::activeWindow(app).matches(BuildUITree::searchRule());
        if (matches.ok())
            for (const auto& e : matches.value())
                out << e.role().value().role + "=" + e.name().value();
        return out;
    });
    EXPECT_TRUE(found.contains("AXButton=Send")) << found.join(" | ").toStdString();
    // Neither field has an accessible name, so both entries are exactly "AXTextField=", and
    // count() compares whole strings. The text area has a role of its own and is not counted.
    EXPECT_EQ(found.count("AXTextField="), 2) << found.join(" | ").toStdString(); // the line edit and the password
    for (const auto& entry : found)
        EXPECT_FALSE(entry.startsWith("AXStaticText")) << entry.toStdString(); // labels are no controls
}

TEST_F(AtspiTest, StatusSwitchesOfTheBus)
{
    AtspiAccessibilityService service;
    // Switching off first makes the test independent of the state it finds; otherwise a switch
    // that was already on could hide a call without effect.
    ASSERT_TRUE(service.setScreenReaderEnabled(false));
    EXPECT_FALSE(service.isScreenReaderEnabled());
    ASSERT_TRUE(service.setScreenReaderEnabled(true));
    EXPECT_TRUE(service.isScreenReaderEnabled());
    EXPECT_TRUE(service.isEnabled());
    // The switch belongs to the session bus and outlasts this process, so it is turned off again
    // for whatever runs next.
    service.setScreenReaderEnabled(false);
}

TEST_F(AtspiTest, NamesFromTheFrontWindow)
{
    // The optional tells "not called back yet" from "called back with no names", which an empty
    // list could not.
    std::optional<QStringList> names;
    QObject context;
    // Called straight from the main thread, unlike the blocking reads: the names arrive through
    // the callback while waitFor spins the event loop.
    manager.namesFromFrontWindow(&context, [&](QStringList n) { names = n; });
    ASSERT_TRUE(testsupport::waitFor([&] { return names.has_value(); }, 30s));
    QStringList sorted = *names;
    sorted.sort();
    // Sorting removes any dependence on the order of discovery; "@" sorts before "A", so the
    // handle comes first and keeps its full stop. Menu and tool bar labels such as "Open Recent"
    // must be absent, although they are capitalised like names.
    EXPECT_EQ(sorted, (QStringList{"@bob.", "Alice", "Ann", "Berlin", "Johnson", "Lee"}))
        << names->join(", ").toStdString();
}

} // namespace
