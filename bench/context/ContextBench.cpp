// Prints, for generated windows of 5,000 and 50,000 elements served over AT-SPI by a
// child process (this program with --serve N), the time from the stop of a recording to
// the context that a prompt takes from the front window (the application with its
// address, the focused element's description and the names of the window):
//   - walked after the stop, without a budget (the whole window, up to the walker's cap);
//   - with the one capture of the dictation begun at the recording's start (500 ms
//     budget) and the stop 2 s later;
//   - the whole window without a budget, read at once and walked element by element, with
//     the names each finds and whether they are the same.
// First, the main thread's longest stall during a dictation into a program that answers
// after 2 s (an in-process fake), and a dictation into a program whose first answers take
// 5 s (served over AT-SPI: key press to microphone, stop to paste, the capture).
// Then, for each read a dictation makes (front application, capture, focused element,
// selection, names, paste check), its budget and its longest time over at least 10 first
// contacts with a program whose first answers take 5 s.
// Needs the headless session: scripts/headless-session build/bench/context/bench_context [RUNS [SIZES]],
// or bench_context --budgets [RUNS] for the budgets alone.
#include "context/AXEnablerService.h"
#include "context/AxManager.h"
#include "context/BuildUITrees.h"
#include "context/ElementSearch.h"
#include "platform/accessibility/Accessible.h"
#include "platform/accessibility/FakeAccessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <thread>

namespace {

// The served window: groups of 100 labels, each label with a sentence of its own, and a
// focused line edit.
// The window's interface of a program slow at first contact: the first question about
// the window, once it is shown, holds the program for stallMs.
int stallMs = 0;
bool stallArmed = false;
class SlowWindowInterface : public QAccessibleWidget {
public:
    explicit SlowWindowInterface(QWidget* w)
        : QAccessibleWidget(w, QAccessible::Window)
    {
    }
    QAccessible::State state() const override
    {
        stall();
        return QAccessibleWidget::state();
    }
    int childCount() const override
    {
        stall();
        return QAccessibleWidget::childCount();
    }
    QAccessibleInterface* child(int index) const override
    {
        stall();
        return QAccessibleWidget::child(index);
    }
    QString text(QAccessible::Text t) const override
    {
        stall();
        return QAccessibleWidget::text(t);
    }

private:
    static void stall()
    {
        if (!stallArmed)
            return;
        stallArmed = false;
        QThread::msleep(ulong(stallMs));
    }
};

int serve(int elements)
{
    if (stallMs > 0)
        QAccessible::installFactory([](const QString&, QObject* object) -> QAccessibleInterface* {
            if (object && object->isWidgetType() && object->objectName() == QLatin1String("served"))
                return new SlowWindowInterface(static_cast<QWidget*>(object));
            return nullptr;
        });
    QWidget window;
    window.setObjectName(QStringLiteral("served"));
    window.setWindowTitle(QStringLiteral("Generated %1").arg(elements));
    window.resize(1280, 800);
    const int perGroup = 100;
    int made = 0;
    for (int g = 0; made < elements; ++g) {
        auto* group = new QWidget(&window);
        group->setGeometry(0, 0, 1280, 800);
        ++made;
        for (int i = 0; i < perGroup && made < elements; ++i, ++made) {
            auto* label = new QLabel(
                QStringLiteral("Row %1 of group %2 mentions Alice Johnson and @bob%3.").arg(i).arg(g).arg(g), group);
            label->setGeometry((i % 10) * 128, (g % 10) * 80 + (i / 10) * 8, 128, 8);
        }
    }
    auto* edit = new QLineEdit(QStringLiteral("Draft"), &window);
    edit->setGeometry(10, 770, 400, 24);
    window.show();
    window.activateWindow();
    edit->setFocus();
    // What the toolkit asks while the window settles is not a contact.
    QTimer::singleShot(500, [] {
        stallArmed = stallMs > 0;
        std::printf("ready\n");
        std::fflush(stdout);
    });
    return QApplication::exec();
}

class FixedFront : public FrontAppProvider {
public:
    std::optional<FrontApplication> frontmostApplication() override { return app; }
    FrontApplication app;
};

void spinUntil(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// The three context reads of a prompt, the names through the given call; milliseconds.
double contextAfterStop(AxManager& ax, QStringList& namesFound)
{
    QElapsedTimer t;
    t.start();
    std::optional<QStringList> names;
    QObject context;
    std::thread reads([&] {
        ax.frontmostApplicationInfo();
        ax.focusedElementDescription();
    });
    ax.namesFromFrontWindow(&context, [&](QStringList n) { names = n; });
    spinUntil([&] { return names.has_value(); }, 120000);
    reads.join();
    namesFound = names.value_or(QStringList());
    return double(t.nsecsElapsed()) / 1e6;
}

// The main thread's longest stall while a dictation asks a program that answers every
// question after 2 s: the reads a dictation makes, in its order (the capture at the
// start, the names, the prompt's description and the insertion check after the stop, the
// field read before the paste and the field check after it), timed by a 1 ms timer on
// the main thread. Also the stall of one read made on the main thread, for comparison.
void mainThreadStallWithASlowPeer()
{
    FakeAccessibilityService service;
    auto app = FakeAccessible::make("AXApplication", QRectF(0, 0, 800, 600));
    auto window = FakeAccessible::make("AXWindow", QRectF(0, 0, 800, 600));
    auto field = FakeAccessible::make("AXTextArea", QRectF(10, 10, 400, 100));
    window->addState(AccessibleState::active);
    field->addState(AccessibleState::focused).addState(AccessibleState::editable);
    field->setText(QStringLiteral("Notes from the call with Alice Johnson"));
    window->setChildren({field->handle()});
    app->setChildren({window->handle()});
    service.addApplication(4242, app->handle());
    service.noteFocusedElement(4242, field->handle());
    FixedFront front;
    front.app.pid = 4242;
    front.app.name = QStringLiteral("Slow");
    front.app.identifier = QStringLiteral("slow");
    AccessibilityService::install(&service);
    FrontAppProvider::install(&front);
    for (auto* node : {app.get(), window.get(), field.get()})
        node->setAnswerDelay(2000);

    QElapsedTimer clock;
    clock.start();
    qint64 lastTick = 0, longest = 0;
    QTimer ticker;
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        longest = std::max(longest, now - lastTick);
        lastTick = now;
    });
    AxManager ax;
    QObject context;
    int answers = 0;
    ticker.start();
    ax.beginFrontWindowCapture(500);
    spinUntil([] { return false; }, 2000); // the recording
    ax.namesFromFrontWindow(&context, [&](QStringList) { ++answers; });
    ax.focusedElementDescription();
    ax.checkInsertionTarget(&context, [&](InsertionTarget) { ++answers; });
    ax.readFocusedElement(&context, [&](std::optional<AxManager::FocusedState>) { ++answers; });
    for (int tick = 0; tick < 10; ++tick) { // the field check, one read in flight at most
        spinUntil([] { return false; }, 100);
        if (tick == 0)
            ax.readFocusedElement(&context, [&](std::optional<AxManager::FocusedState>) { ++answers; });
    }
    ax.endFrontWindowCapture();
    ticker.stop();
    std::printf("dictation with a peer that answers after 2 s: the main thread's longest stall %lld ms "
                "(%d of 4 answers in)\n",
                qlonglong(longest), answers);
    lastTick = clock.elapsed();
    const qint64 before = clock.elapsed();
    ax.focusedElement(); // the same read made on the main thread, as the field check made it
    std::printf("one focused-element read on the main thread: the main thread stalls %lld ms\n",
                qlonglong(clock.elapsed() - before));
    std::fflush(stdout);
    for (auto* node : {app.get(), window.get(), field.get()})
        node->setAnswerDelay(0);
    bool drained = false;
    AccessibilityService::current().post([&drained] { drained = true; });
    spinUntil([&] { return drained; }, 60000);
    AccessibilityService::install(nullptr);
    FrontAppProvider::install(nullptr);
}

// A dictation into a program started after this one, whose first answers take 5 s (a
// child served with --serve-slow), named as a browser so that its address is read at the
// key press: the key press to the moment the microphone may start (the main thread's part
// of the key press; the front application's answer, which picks the mode, comes after),
// and the stop to the paste (the prompt's context and the paste check), the capture begun
// at the start and the stop 6 s later. Also the capture's own time.
// Starts a child served with --serve-slow (its first answers take 5 s), in front as the
// named browser: on the bus, nothing of its window asked yet. False when it did not start.
bool startSlowChild(QProcess& child, FixedFront& front, const QString& name, const QString& identifier)
{
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--serve-slow"), QStringLiteral("300")});
    if (!child.waitForStarted(10000)) {
        std::fprintf(stderr, "the served window did not start\n");
        return false;
    }
    spinUntil([&] { return child.canReadLine(); }, 120000);
    front.app.pid = child.processId();
    front.app.name = name;
    front.app.identifier = identifier;
    front.app.wmClassInstance = identifier;
    FrontAppProvider::install(&front);
    spinUntil([&] { return bool(AccessibilityService::current().applicationElement(front.app.pid)); }, 30000);
    return true;
}

void firstContact()
{
    QProcess child;
    FixedFront front;
    if (!startSlowChild(child, front, QStringLiteral("Firefox ESR"), QStringLiteral("firefox-esr")))
        return;

    AxManager ax;
    QObject context;
    QElapsedTimer clock;
    clock.start();
    qint64 frontAnswerMs = -1;
    ax.readFrontmostApplicationInfo(&context,
                                    [&](std::optional<FrontApplication>) { frontAnswerMs = clock.elapsed(); });
    const double keyToMicrophoneMs = double(clock.nsecsElapsed()) / 1e6;
    ax.beginFrontWindowCapture(500);
    std::optional<qint64> captureMs;
    ax.frontWindowCapture().whenReady(
        &context, [&](const FrontWindowCapture::Result& r) { captureMs = r.cut ? -1 : r.elapsedMs; });
    spinUntil([] { return false; }, 6000); // the recording
    QElapsedTimer stop;
    stop.start();
    bool prompt = false, names = false, check = false;
    std::optional<QString> focused;
    ax.readFrontApplication(&context, [&](std::optional<FrontApplication>, std::optional<QString> f) {
        prompt = true;
        focused = f;
    });
    ax.namesFromFrontWindow(&context, [&](QStringList) { names = true; });
    spinUntil([&] { return prompt && names; }, 60000);
    ax.checkInsertionTarget(&context, [&](InsertionTarget) { check = true; });
    spinUntil([&] { return check; }, 60000);
    const double stopToPasteMs = double(stop.nsecsElapsed()) / 1e6;
    std::printf("first contact with a program whose first answers take 5 s: key press to microphone %.2f ms "
                "(front application answered after %lld ms), stop to paste %.0f ms (focused element %s), "
                "capture %s\n",
                keyToMicrophoneMs, qlonglong(frontAnswerMs), stopToPasteMs, focused ? "read" : "not read",
                !captureMs           ? "never ended"
                    : *captureMs < 0 ? "past its budget"
                                     : qPrintable(QStringLiteral("%1 ms").arg(*captureMs)));
    std::fflush(stdout);
    ax.endFrontWindowCapture();
    FrontAppProvider::install(nullptr);
    child.kill();
    child.waitForFinished(5000);
}

// Each read a dictation makes, against a program met for the first time whose first
// answers take 5 s (a child served with --serve-slow, named as Chromium, with the
// enabler checking it as the program does for every application that becomes active):
// its budget, and over the runs its longest time from the call to the answer and to the
// moment the accessibility thread is free for the next read. A fresh program per run and
// read, so that every read is a first contact.
void budgetsAtFirstContact(int runs)
{
    struct Read {
        const char* name;
        int budgetMs;
        std::function<void(AxManager&, QObject*, std::function<void()>)> ask;
    };
    const std::vector<Read> reads{
        {"front application", AxManager::frontApplicationBudgetMs,
         [](AxManager& ax, QObject* c, std::function<void()> done) {
             ax.readFrontmostApplicationInfo(c, [done](std::optional<FrontApplication>) { done(); });
         }},
        {"capture", 500,
         [](AxManager& ax, QObject* c, std::function<void()> done) {
             ax.beginFrontWindowCapture(500);
             ax.frontWindowCapture().whenReady(c, [done](const FrontWindowCapture::Result&) { done(); });
         }},
        {"focused element", AxManager::readBudgetMs,
         [](AxManager& ax, QObject* c, std::function<void()> done) {
             ax.readFocusedElement(c, [done](std::optional<AxManager::FocusedState>) { done(); });
         }},
        {"selection", AxManager::readBudgetMs,
         [](AxManager& ax, QObject* c, std::function<void()> done) {
             ax.readSelectedText(c, [done](std::optional<QString>) { done(); });
         }},
        {"names (no capture begun)", 500,
         [](AxManager& ax, QObject* c, std::function<void()> done) {
             ax.namesFromFrontWindow(c, [done](QStringList) { done(); });
         }},
        {"paste check", AxManager::readBudgetMs,
         [](AxManager& ax, QObject* c, std::function<void()> done) {
             ax.checkInsertionTarget(c, [done](InsertionTarget) { done(); });
         }},
    };
    std::printf("%-26s %10s %16s %16s %6s\n", "read (first contact)", "budget ms", "longest answer", "longest held",
                "runs");
    for (const Read& read : reads) {
        qint64 longestAnswer = 0, longestHeld = 0;
        int done = 0;
        for (int r = 0; r < runs; ++r) {
            QProcess child;
            FixedFront front;
            if (!startSlowChild(child, front, QStringLiteral("Chromium"), QStringLiteral("chromium")))
                return;
            {
                AXEnablerService enabler;
                AxManager ax;
                QObject context;
                QElapsedTimer clock;
                enabler.enable(front.app); // as when the program became active
                clock.start();
                qint64 answeredMs = -1, freeMs = -1;
                read.ask(ax, &context, [&] { answeredMs = clock.elapsed(); });
                AccessibilityService::current().post([&] {
                    const qint64 at = clock.elapsed();
                    QMetaObject::invokeMethod(
                        qApp, [&freeMs, at] { freeMs = at; }, Qt::QueuedConnection);
                });
                spinUntil([&] { return answeredMs >= 0 && freeMs >= 0; }, 60000);
                if (answeredMs >= 0 && freeMs >= 0)
                    ++done;
                longestAnswer = std::max(longestAnswer, answeredMs < 0 ? 60000 : answeredMs);
                longestHeld = std::max(longestHeld, freeMs < 0 ? 60000 : freeMs);
                ax.endFrontWindowCapture();
                child.kill();
                child.waitForFinished(5000);
                // What is still on its way for the gone program ends before the next run.
                bool drained = false;
                AccessibilityService::current().post([&drained] { drained = true; });
                spinUntil([&] { return drained; }, 60000);
                spinUntil([] { return false; }, 50);
            }
            FrontAppProvider::install(nullptr);
        }
        std::printf("%-26s %10d %16lld %16lld %6d\n", read.name, read.budgetMs, qlonglong(longestAnswer),
                    qlonglong(longestHeld), done);
        std::fflush(stdout);
    }
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 3 && QByteArray(argv[1]) == "--serve-slow") {
        qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
        QApplication app(argc, argv);
        stallMs = 5000;
        return serve(QByteArray(argv[2]).toInt());
    }
    if (argc >= 3 && QByteArray(argv[1]) == "--serve") {
        qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
        QApplication app(argc, argv);
        return serve(QByteArray(argv[2]).toInt());
    }
    QApplication app(argc, argv);
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "bench_context needs an X display and an AT-SPI bus (scripts/headless-session)\n");
        return 2;
    }
    if (argc >= 2 && QByteArray(argv[1]) == "--budgets") { // the budgets alone
        AccessibilityService::current().setEnabled(true);
        budgetsAtFirstContact(argc >= 3 ? std::max(10, QByteArray(argv[2]).toInt()) : 10);
        return 0;
    }
    const int runs = argc >= 2 ? std::max(1, QByteArray(argv[1]).toInt()) : 3;
    mainThreadStallWithASlowPeer();
    AccessibilityService::current().setEnabled(true);
    firstContact();
    budgetsAtFirstContact(std::max(10, runs));
    std::printf("%-9s %-34s %10s %8s %8s\n", "elements", "path", "median ms", "names", "tree");
    QList<int> sizes{5000, 50000};
    if (argc >= 3) { // the window sizes, as "5000,50000"
        sizes.clear();
        for (const auto& n : QByteArray(argv[2]).split(','))
            sizes << n.toInt();
    }
    for (int elements : sizes) {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--serve"), QString::number(elements)});
        if (!child.waitForStarted(10000)) {
            std::fprintf(stderr, "the served window did not start\n");
            return 1;
        }
        spinUntil([&] { return child.canReadLine(); }, 120000);
        FixedFront front;
        front.app.pid = child.processId();
        front.app.name = QStringLiteral("Generated");
        front.app.identifier = QStringLiteral("generated");
        FrontAppProvider::install(&front);
        // Registered on the bus, with its window.
        spinUntil(
            [&] {
                return bool(elements::activeWindow(AccessibilityService::current().applicationElement(front.app.pid)));
            },
            30000);

        AxManager ax;
        std::vector<double> after, withCapture;
        QStringList namesAfter, namesCaptured;
        qsizetype treeAfter = 0, treeCaptured = 0;
        for (int r = 0; r < runs; ++r) {
            ax.endFrontWindowCapture();
            after.push_back(contextAfterStop(ax, namesAfter));

            ax.beginFrontWindowCapture(500);
            spinUntil([] { return false; }, 2000); // the recording
            withCapture.push_back(contextAfterStop(ax, namesCaptured));
            std::optional<FrontWindowCapture::Result> result;
            QObject context;
            ax.frontWindowCapture().whenReady(&context, [&](const FrontWindowCapture::Result& res) { result = res; });
            spinUntil([&] { return result.has_value(); }, 10000);
            treeCaptured = result && result->tree ? result->tree->count() : 0;
        }
        // The whole window without a budget, read at once and walked element by element.
        const AccessibleElement window
            = elements::activeWindow(AccessibilityService::current().applicationElement(front.app.pid));
        struct Whole {
            double ms = 0;
            QStringList names;
            qsizetype count = 0;
        };
        const auto readWhole = [&](bool inBulk) {
            std::optional<Whole> whole;
            std::thread reader([&] {
                QElapsedTimer t;
                t.start();
                BuildUITrees build(front.app, UIElement::createFull(window), true);
                build.setReadInBulk(inBulk);
                const auto trees = build.buildBlocking();
                Whole w;
                w.ms = double(t.nsecsElapsed()) / 1e6;
                if (trees && trees->frontmostWindowUiTree) {
                    w.count = trees->frontmostWindowUiTree->count();
                    w.names = AxManager::namesInWindow(*trees->frontmostWindowUiTree, front.app.name, std::nullopt);
                }
                whole = w;
            });
            spinUntil([&] { return whole.has_value(); }, 600000);
            reader.join();
            return whole.value_or(Whole{});
        };
        const Whole bulk = readWhole(true);
        const Whole walk = readWhole(false);
        treeAfter = walk.count;
        std::printf("%-9d %-34s %10.1f %8d %8lld\n", elements, "read after the stop", median(after),
                    int(namesAfter.size()), qlonglong(treeAfter));
        std::printf("%-9d %-34s %10.1f %8d %8lld\n", elements, "capture from the start (500 ms budget)",
                    median(withCapture), int(namesCaptured.size()), qlonglong(treeCaptured));
        std::printf("%-9d %-34s %10.1f %8lld %8lld\n", elements, "whole window read at once", bulk.ms,
                    qlonglong(bulk.names.size()), qlonglong(bulk.count));
        std::printf("%-9d %-34s %10.1f %8lld %8lld\n", elements, "whole window walked", walk.ms,
                    qlonglong(walk.names.size()), qlonglong(walk.count));
        const auto sorted = [](QStringList names) {
            names.sort();
            return names;
        };
        std::printf("%-9d within the budget: %lld of the whole walk's %lld names, the same names: %s; read at once, "
                    "the same names: %s\n",
                    elements, qlonglong(namesCaptured.size()), qlonglong(walk.names.size()),
                    sorted(namesCaptured) == sorted(walk.names) ? "yes" : "no",
                    bulk.names == walk.names ? "yes" : "no");
        std::fflush(stdout);
        FrontAppProvider::install(nullptr);
        child.kill();
        child.waitForFinished(5000);
    }
    return 0;
}
