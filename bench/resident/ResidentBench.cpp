// The built program as a resident of the tray, in the headless session (run it under
// scripts/headless-session). Prints start to tray, idle resident memory and threads, the
// memory after a dictation of a generated file and 5 s after the model unloads (with its
// split into maps), the processes of the HTML view alive (its helper and the web engine's),
// the time from a result to its HTML view on the screen for the first dictation and for a
// second one while the model stays loaded, the time to the window for a file before and
// after the unload, and the CPU of one core
// while recording under software rendering; then which goals are met. Not a test: the
// figures depend on the machine.

#include "ProgramSession.h"

#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <cstdio>
#include <optional>
#include <unistd.h>
#include <vector>
#include <xcb/xcb.h>

using namespace e2e;
using namespace std::chrono_literals;

namespace {

constexpr double kGoalStartSeconds = 0.12;
constexpr double kGoalIdleMB = 60;
constexpr double kGoalBackWithinMB = 20;
constexpr double kGoalRecordingCore = 0.20;

struct ProcessFigures {
    double rssMB = 0;
    int threads = 0;
};

std::optional<ProcessFigures> figuresOf(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/status").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    ProcessFigures f;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            f.rssMB = line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
        else if (line.startsWith("Threads:"))
            f.threads = line.mid(8).trimmed().toInt();
    }
    return f;
}

qint64 parentOf(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray stat = file.readAll();
    // The command name may hold spaces; the fields after it are plain.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 1 ? fields.at(1).toLongLong() : -1;
}

// The descendants of a process that run the HTML view: its helper program and the web
// engine's processes below it.
std::vector<qint64> webEngineProcesses(qint64 root)
{
    std::vector<qint64> found;
    for (const QString& name : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool numeric = false;
        const qint64 pid = name.toLongLong(&numeric);
        if (!numeric || pid == root)
            continue;
        qint64 up = parentOf(pid);
        for (int depth = 0; depth < 8 && up > 1 && up != root; ++depth)
            up = parentOf(up);
        if (up != root)
            continue;
        QFile cmd(QStringLiteral("/proc/%1/cmdline").arg(pid));
        const QByteArray line = cmd.open(QIODevice::ReadOnly) ? cmd.readAll() : QByteArray();
        if (line.contains("QtWebEngineProcess") || line.contains("sayloft-html-view"))
            found.push_back(pid);
    }
    return found;
}

struct WebFigures {
    int count = 0;
    double rssMB = 0;
};

WebFigures webFigures(qint64 root)
{
    WebFigures w;
    for (qint64 pid : webEngineProcesses(root)) {
        if (const auto f = figuresOf(pid)) {
            ++w.count;
            w.rssMB += f->rssMB;
        }
    }
    return w;
}

// The helper programs of the HTML view among the children of a process.
std::vector<qint64> htmlViewHelpers(qint64 root)
{
    std::vector<qint64> found;
    for (qint64 pid : webEngineProcesses(root)) {
        QFile cmd(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (parentOf(pid) == root && cmd.open(QIODevice::ReadOnly) && cmd.readAll().contains("sayloft-html-view"))
            found.push_back(pid);
    }
    return found;
}

// CPU seconds (user + system) the process used so far.
double cpuSeconds(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray stat = file.readAll();
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    // utime and stime are fields 14 and 15 of the whole line: 11 and 12 after the name.
    if (fields.size() < 13)
        return 0;
    return double(fields.at(11).toLongLong() + fields.at(12).toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

// The tray icon of a process is docked once one of its windows sits inside a window of
// another client that carries a class (the tray host's panel; window-manager frames carry
// none).
class TrayWatch {
public:
    TrayWatch()
    {
        connection_ = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(connection_))
            return;
        const xcb_setup_t* setup = xcb_get_setup(connection_);
        mask_ = setup->resource_id_mask;
        root_ = xcb_setup_roots_iterator(setup).data->root;
        pidAtom_ = atom("_NET_WM_PID");
    }
    ~TrayWatch()
    {
        if (connection_)
            xcb_disconnect(connection_);
    }
    bool isValid() const { return connection_ && !xcb_connection_has_error(connection_) && pidAtom_; }

    bool docked(qint64 pid) { return holds(root_, pid, XCB_NONE, 0); }

    // True while a window sits mapped inside one of the process's shown windows: the HTML
    // view's page, the only window embedded into the program's.
    bool showsEmbeddedWindow(qint64 pid)
    {
        for (const ProgramWindow& w : visibleWindows(pid)) {
            if (hasMappedChild(xcb_window_t(w.id.toULong())))
                return true;
        }
        return false;
    }
    bool hasMappedChild(xcb_window_t window)
    {
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection_, xcb_query_tree(connection_, window), nullptr);
        if (!tree)
            return false;
        const xcb_window_t* children = xcb_query_tree_children(tree);
        bool mapped = false;
        for (int i = 0; i < xcb_query_tree_children_length(tree) && !mapped; ++i) {
            xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
                connection_, xcb_get_window_attributes(connection_, children[i]), nullptr);
            mapped = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
            free(attributes);
        }
        free(tree);
        return mapped;
    }

private:
    xcb_atom_t atom(const char* name)
    {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            connection_, xcb_intern_atom(connection_, 0, uint16_t(strlen(name)), name), nullptr);
        const xcb_atom_t value = reply ? reply->atom : XCB_NONE;
        free(reply);
        return value;
    }

    bool hasProperty(xcb_window_t window, xcb_atom_t property, xcb_atom_t type, uint32_t* value)
    {
        xcb_get_property_reply_t* prop = xcb_get_property_reply(
            connection_, xcb_get_property(connection_, 0, window, property, type, 0, 1), nullptr);
        const bool has = prop && xcb_get_property_value_length(prop) > 0;
        if (has && value)
            *value = *static_cast<const uint32_t*>(xcb_get_property_value(prop));
        free(prop);
        return has;
    }

    // host: the nearest ancestor with a class, none at the top.
    bool holds(xcb_window_t window, qint64 pid, xcb_window_t host, int depth)
    {
        if (depth > 8)
            return false;
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection_, xcb_query_tree(connection_, window), nullptr);
        if (!tree)
            return false;
        const int n = xcb_query_tree_children_length(tree);
        const xcb_window_t* children = xcb_query_tree_children(tree);
        std::vector<xcb_window_t> list(children, children + n);
        free(tree);
        for (xcb_window_t child : list) {
            uint32_t owner = 0;
            if (host != XCB_NONE && (host & ~mask_) != (child & ~mask_)
                && hasProperty(child, pidAtom_, XCB_ATOM_CARDINAL, &owner) && owner == uint32_t(pid))
                return true;
            const bool classed = hasProperty(child, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, nullptr);
            if (holds(child, pid, classed ? child : host, depth + 1))
                return true;
        }
        return false;
    }

    xcb_connection_t* connection_ = nullptr;
    uint32_t mask_ = 0;
    xcb_window_t root_ = XCB_NONE;
    xcb_atom_t pidAtom_ = XCB_NONE;
};

void pressKey(const QString& key)
{
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"), {QStringLiteral("key"), key});
    xdotool.waitForFinished(5000);
}

bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout)
{
    return testsupport::waitFor(condition, timeout);
}

// Resident memory of a process by kind of map, in MB.
struct MemorySplit {
    double graphics = 0; // OpenGL and its drivers (Mesa, LLVM for software rendering)
    double webEngine = 0;
    double otherLibraries = 0;
    double heap = 0; // the brk heap and anonymous maps (malloc arenas, engine buffers)
};

MemorySplit splitOf(qint64 pid)
{
    MemorySplit split;
    QFile file(QStringLiteral("/proc/%1/smaps").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return split;
    double* bucket = &split.heap;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.isEmpty() || fields.first().isEmpty())
            continue;
        if (fields.first().contains('-') && !fields.first().endsWith(':')) {
            const QByteArray name = fields.size() > 5 ? fields.at(5) : QByteArray();
            const QByteArray base = name.mid(name.lastIndexOf('/') + 1);
            if (base.startsWith("libLLVM") || base.contains("_dri.so") || base.startsWith("libGL")
                || base.startsWith("libglapi") || base.startsWith("libgallium") || base.startsWith("libEGL"))
                bucket = &split.graphics;
            else if (base.startsWith("libQt6WebEngine"))
                bucket = &split.webEngine;
            else if (name.startsWith('/'))
                bucket = &split.otherLibraries;
            else
                bucket = &split.heap;
        } else if (fields.first() == "Rss:" && fields.size() > 1) {
            *bucket += fields.at(1).toDouble() / 1024.0;
        }
    }
    return split;
}

// With SAYLOFT_BENCH_SMAPS=DIR the program's memory map at each moment is copied to
// DIR/<moment>.smaps, to tell libraries, heap and anonymous maps apart.
void keepMemoryMap(qint64 pid, const char* moment)
{
    const QString dir = qEnvironmentVariable("SAYLOFT_BENCH_SMAPS");
    if (dir.isEmpty())
        return;
    QFile in(QStringLiteral("/proc/%1/smaps").arg(pid));
    QFile out(QDir(dir).filePath(QStringLiteral("%1.smaps").arg(QLatin1String(moment))));
    if (in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly))
        out.write(in.readAll());
}

const char* met(bool ok)
{
    return ok ? "met" : "NOT met";
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "bench_resident needs the headless session (scripts/headless-session)\n");
        return 2;
    }
    const QString speech = testsupport::testDataPath(QStringLiteral("speech_one_voice.wav"));
    if (!QFile::exists(speech)) {
        std::fprintf(stderr, "missing %s (build sayloft_fixtures)\n", qPrintable(speech));
        return 2;
    }
    TrayWatch tray;
    if (!tray.isValid()) {
        std::fprintf(stderr, "no X display with a tray host\n");
        return 2;
    }

    // 1. Start to tray, idle; a dictation and a second one while the model stays loaded;
    // the model unloads 10 s after the second.
    constexpr double kUnloadSeconds = 10;
    ProgramSession session({{QStringLiteral("voiceModelActiveDelay"), kUnloadSeconds}});
    if (!session.isValid()) {
        std::fprintf(stderr, "could not prepare a private profile\n");
        return 2;
    }
    QElapsedTimer clock;
    clock.start();
    QProcess* program = session.start({});
    const qint64 pid = program->processId();
    const bool docked = waitFor([&] { return tray.docked(pid); }, 20s);
    const double startToTray = double(clock.nsecsElapsed()) / 1e9;
    if (!docked) {
        std::fprintf(stderr, "the tray icon never docked\n%s\n", qPrintable(session.logs()));
        return 1;
    }
    session.waitForInstanceSocket();
    testsupport::spin(3s);
    const ProcessFigures idle = figuresOf(pid).value_or(ProcessFigures{});
    const MemorySplit splitOfIdle = splitOf(pid);
    keepMemoryMap(pid, "idle");
    const WebFigures idleWeb = webFigures(pid);

    // From handing the file over (a second start) to the recording window on the screen.
    auto secondsToWindow = [&] {
        QElapsedTimer handed;
        handed.start();
        session.runToExit({speech}, 10s);
        return waitFor([&] { return !visibleWindows(pid).empty(); }, 30s) ? double(handed.nsecsElapsed()) / 1e9 : -1.0;
    };
    // From the nth result ("Updating state to complete" in the program's log) to the HTML
    // view's window mapped inside the recording window; -1 when either never came. The
    // program's windows are listed before the result (every 0.1 s), the log is read as it
    // grows, so that a poll after the result takes well under a millisecond.
    auto secondsFromResultToView = [&](int nth) {
        const QByteArray mark("Updating state to complete");
        QFile log(QDir(session.root()).filePath(QStringLiteral("program-1.log"))); // the first start's
        log.open(QIODevice::ReadOnly);
        QByteArray text;
        int seen = 0;
        std::vector<xcb_window_t> windows;
        QElapsedTimer sinceListed;
        std::optional<QElapsedTimer> sinceResult;
        const bool shown = waitFor(
            [&] {
                if (!sinceResult) {
                    if (!sinceListed.isValid() || sinceListed.elapsed() > 100) {
                        windows.clear();
                        for (const ProgramWindow& w : visibleWindows(pid))
                            windows.push_back(xcb_window_t(w.id.toULong()));
                        sinceListed.start();
                    }
                    text += log.readAll();
                    for (qsizetype at; (at = text.indexOf(mark)) >= 0; text.remove(0, at + mark.size()))
                        ++seen;
                    text = text.right(mark.size());
                    if (seen < nth)
                        return false;
                    sinceResult.emplace();
                    sinceResult->start();
                }
                for (xcb_window_t w : windows) {
                    if (tray.hasMappedChild(w))
                        return true;
                }
                return windows.empty() && tray.showsEmbeddedWindow(pid);
            },
            120s);
        return shown ? double(sinceResult->nsecsElapsed()) / 1e9 : -1.0;
    };
    const double firstWindow = secondsToWindow();
    const double firstResultToView = secondsFromResultToView(1);
    if (!waitFor([&] { return !session.finishedRecordings().isEmpty(); }, 120s)) {
        std::fprintf(stderr, "the dictation did not finish\n%s\n", qPrintable(session.logs()));
        return 1;
    }
    testsupport::spin(500ms);
    const ProcessFigures afterDictation = figuresOf(pid).value_or(ProcessFigures{});
    keepMemoryMap(pid, "dictation");
    const WebFigures afterDictationWeb = webFigures(pid);
    const size_t windowsWithResult = visibleWindows(pid).size();
    // With SAYLOFT_BENCH_SCREENSHOT=FILE the screen with the result is kept as a picture.
    if (const QString shot = qEnvironmentVariable("SAYLOFT_BENCH_SCREENSHOT"); !shot.isEmpty()) {
        testsupport::spin(1500ms); // the page's first paint
        QProcess::execute(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), shot});
        // And minimised, through the window's own button (seen while the pointer is over it).
        for (const ProgramWindow& w : visibleWindows(pid)) {
            const QPoint button = w.geometry.topLeft() + QPoint(w.geometry.width() - 25, 24);
            QProcess::execute(QStringLiteral("xdotool"),
                              {QStringLiteral("mousemove"), QString::number(button.x()), QString::number(button.y()),
                               QStringLiteral("sleep"), QStringLiteral("0.4"), QStringLiteral("click"),
                               QStringLiteral("1")});
        }
        testsupport::spin(1500ms);
        QString minimised = shot;
        minimised.insert(shot.lastIndexOf(u'.'), QStringLiteral("-minimised"));
        QProcess::execute(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), minimised});
    }
    // The user closes the window with the cancel key; the model unloads on its own.
    pressKey(QStringLiteral("Escape"));
    const bool closed = waitFor([&] { return visibleWindows(pid).size() < windowsWithResult; }, 5s);
    testsupport::spin(1s);
    const ProcessFigures afterClose = figuresOf(pid).value_or(ProcessFigures{});
    keepMemoryMap(pid, "closed");
    const WebFigures afterCloseWeb = webFigures(pid);
    // A second file while the model is loaded, its window closed by the user too.
    session.runToExit({speech}, 10s);
    const double secondResultToView = secondsFromResultToView(2);
    waitFor([&] { return session.finishedRecordings().size() == 2; }, 120s);
    const std::vector<qint64> helpersAfterSecond = htmlViewHelpers(pid);
    pressKey(QStringLiteral("Escape"));
    waitFor([&] { return visibleWindows(pid).size() < windowsWithResult; }, 5s);
    testsupport::spin(std::chrono::milliseconds(int(kUnloadSeconds * 1000)) + 5s);
    const ProcessFigures afterUnload = figuresOf(pid).value_or(ProcessFigures{});
    const MemorySplit idleSplit = splitOfIdle;
    const MemorySplit unloadSplit = splitOf(pid);
    keepMemoryMap(pid, "unloaded");
    const WebFigures afterUnloadWeb = webFigures(pid);
    // The window and its QML engine are built again, their library pages read back in.
    const double windowAgain = secondsToWindow();
    waitFor([&] { return session.finishedRecordings().size() == 3; }, 120s);
    program->terminate();
    program->waitForFinished(5000);

    // 2. A recording under software rendering: the CPU of the program while it records.
    qputenv("QT_QUICK_BACKEND", "software");
    ProgramSession recording;
    QProcess* recorder = recording.start({});
    const qint64 recorderPid = recorder->processId();
    recording.waitForInstanceSocket();
    testsupport::spin(2s);
    recording.runToExit({QStringLiteral("sayloft://record")}, 10s);
    const bool started = waitFor([&] { return recording.recordingFolders().size() == 1; }, 20s);
    double recordingCore = -1;
    if (started) {
        testsupport::spin(1s);
        QProcess player;
        player.start(QStringLiteral("paplay"), {QStringLiteral("--device=micsink"), speech});
        const double cpu0 = cpuSeconds(recorderPid);
        QElapsedTimer span;
        span.start();
        testsupport::spin(4s);
        recordingCore = (cpuSeconds(recorderPid) - cpu0) / (double(span.nsecsElapsed()) / 1e9);
        player.waitForFinished(10000);
        recording.runToExit({QStringLiteral("sayloft://record")}, 10s);
    }
    const double idleRecordingMB = figuresOf(recorderPid).value_or(ProcessFigures{}).rssMB;
    recorder->terminate();
    recorder->waitForFinished(5000);

    QFile load(QStringLiteral("/proc/loadavg"));
    const QByteArray loadAverage = load.open(QIODevice::ReadOnly) ? load.readAll().split(' ').first() : "?";
    std::printf("bench_resident (program %s, load %s)\n", SAYLOFT_APP_BINARY, loadAverage.constData());
    std::printf("  start to tray                    %7.3f s\n", startToTray);
    std::printf("  idle                             %7.1f MB resident, %d threads, %d HTML-view processes\n",
                idle.rssMB, idle.threads, idleWeb.count);
    std::printf("  after a dictation                %7.1f MB resident, %d threads; HTML view %d processes, "
                "%.1f MB\n",
                afterDictation.rssMB, afterDictation.threads, afterDictationWeb.count, afterDictationWeb.rssMB);
    std::printf("  window closed%-19s %7.1f MB resident, %d threads; HTML view %d processes, "
                "%.1f MB\n",
                closed ? "" : " (still shown?)", afterClose.rssMB, afterClose.threads, afterCloseWeb.count,
                afterCloseWeb.rssMB);
    std::printf("  5 s after the model unloads      %7.1f MB resident, %d threads; HTML view %d processes, "
                "%.1f MB\n",
                afterUnload.rssMB, afterUnload.threads, afterUnloadWeb.count, afterUnloadWeb.rssMB);
    std::printf("    of which, idle → after unload: graphics %.1f → %.1f MB, web engine %.1f → %.1f MB, "
                "other files %.1f → %.1f MB, heap and anonymous %.1f → %.1f MB\n",
                idleSplit.graphics, unloadSplit.graphics, idleSplit.webEngine, unloadSplit.webEngine,
                idleSplit.otherLibraries, unloadSplit.otherLibraries, idleSplit.heap, unloadSplit.heap);
    std::printf("  result to its HTML view shown    %7.3f s the first dictation, %.3f s the second (model "
                "loaded; %zu helper%s running then)\n",
                firstResultToView, secondResultToView, helpersAfterSecond.size(),
                helpersAfterSecond.size() == 1 ? "" : "s");
    std::printf("  file handed over to window shown %7.3f s the first time, %.3f s after the unload\n", firstWindow,
                windowAgain);
    if (recordingCore >= 0)
        std::printf("  recording, software rendering    %7.1f %% of one core (%.1f MB resident after)\n",
                    recordingCore * 100, idleRecordingMB);
    else
        std::printf("  recording, software rendering    the recording did not start\n");
    std::printf("goals\n");
    std::printf("  start to tray < %.2f s: %s\n", kGoalStartSeconds, met(startToTray < kGoalStartSeconds));
    std::printf("  idle < %.0f MB: %s\n", kGoalIdleMB, met(idle.rssMB < kGoalIdleMB));
    std::printf("  within %.0f MB of idle 5 s after the model unloads, HTML view gone: %s\n", kGoalBackWithinMB,
                met(afterUnload.rssMB - idle.rssMB < kGoalBackWithinMB && afterUnloadWeb.count == 0));
    std::printf("  recording < %.0f %% of one core: %s\n", kGoalRecordingCore * 100,
                met(recordingCore >= 0 && recordingCore < kGoalRecordingCore));
    return 0;
}
