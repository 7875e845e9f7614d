/*
 * Runs the program in a temporary profile of its own and inspects what it leaves there. The
 * constructor lays out the folders, a test model and the settings; environment points the program
 * at them, and start launches it with a numbered log file. runToExit builds on start for launches
 * that should end by themselves, such as those that hand a link to the running instance. Started
 * processes stay in children_ until the destructor stops them. The free functions query X windows,
 * parse WAV files, and send keys and sound.
 */
#include "ProgramSession.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSettings>
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <unistd.h>

namespace e2e {

namespace {

// Does no bounds check: the caller must have at least four bytes from at on, which readWav ensures
// with its size test.
qint32 le32(const QByteArray& b, int at)
{
    return qFromLittleEndian<qint32>(b.constData() + at);
}
qint16 le16(const QByteArray& b, int at)
{
    return qFromLittleEndian<qint16>(b.constData() + at);
}

// The file a started program writes its output to.
constexpr char kLogProperty[] = "sayloftLogFile";

// What a program started by a session has written so far.
QString logOf(const QProcess* program)
{
    QFile file(program->property(kLogProperty).toString());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// SAYLOFT_E2E_PROGRAM runs the tests against another build of the program.
QString programPath()
{
    // The path built in by the macro is used when the variable is unset; a variable set to nothing
    // gives an empty path.
    return qEnvironmentVariable("SAYLOFT_E2E_PROGRAM", QStringLiteral(SAYLOFT_APP_BINARY));
}

} // namespace

// Blocks for up to five seconds. A command that can't start, fails or prints nothing gives an
// empty string alike, and its error output is dropped.
QString commandOutput(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(5000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// Runs xdotool once for the ids and twice more per window. A window that closes in between stays
// in the list with what could still be read, possibly no name and a size of 0x0.
std::vector<ProgramWindow> visibleWindows(qint64 pid)
{
    std::vector<ProgramWindow> windows;
    const QString ids = commandOutput(
        QStringLiteral("xdotool"),
        {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"), QString::number(pid)});
    for (const QString& id : ids.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        ProgramWindow w;
        w.id = id.trimmed();
        w.name = commandOutput(QStringLiteral("xdotool"), {QStringLiteral("getwindowname"), w.id});
        const QString shell = commandOutput(QStringLiteral("xdotool"),
                                            {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), w.id});
        // The output is KEY=value lines; other keys are skipped. moveLeft and moveTop keep the
        // size, setWidth and setHeight keep the corner, so the order of the lines does not matter:
        // X=100 and WIDTH=400 span 100 to 499 either way.
        for (const QString& line : shell.split(QLatin1Char('\n'))) {
            const int value = line.section(QLatin1Char('='), 1).toInt();
            if (line.startsWith(QLatin1String("X=")))
                w.geometry.moveLeft(value);
            else if (line.startsWith(QLatin1String("Y=")))
                w.geometry.moveTop(value);
            else if (line.startsWith(QLatin1String("WIDTH=")))
                w.geometry.setWidth(value);
            else if (line.startsWith(QLatin1String("HEIGHT=")))
                w.geometry.setHeight(value);
        }
        windows.push_back(w);
    }
    return windows;
}

std::vector<ProgramWindow> shownWindows(qint64 pid)
{
    std::vector<ProgramWindow> windows = visibleWindows(pid);
    // Leaves out windows as small as a tray icon, and those without a size: 64 wide is dropped, 65
    // stays.
    std::erase_if(windows, [](const ProgramWindow& w) { return w.geometry.width() <= 64; });
    return windows;
}

// Relative to full scale: samples of 16384 and -16384 give 0.5. The squares are summed as doubles,
// beyond the range of 16-bit samples, and channels are not told apart.
double WavInfo::rms() const
{
    if (samples.empty())
        return 0.0;
    double sum = 0.0;
    for (qint16 s : samples)
        sum += double(s) * double(s);
    return std::sqrt(sum / double(samples.size())) / 32768.0;
}

// Expects the plain 44-byte header, with the data chunk right after a 16-byte fmt chunk. The tags
// and the format are handed back unjudged, for the caller to compare.
std::optional<WavInfo> readWav(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    if (bytes.size() < 44)
        return std::nullopt;
    WavInfo w;
    w.fileBytes = bytes.size();
    w.riff = bytes.mid(0, 4);
    w.wave = bytes.mid(8, 4);
    w.fmt = bytes.mid(12, 4);
    w.format = le16(bytes, 20);
    w.channels = le16(bytes, 22);
    w.sampleRate = le32(bytes, 24);
    w.bitsPerSample = le16(bytes, 34);
    w.data = bytes.mid(36, 4);
    w.dataBytes = le32(bytes, 40);
    // Counted from the file's size, not from dataBytes, so the two can be compared. Samples are
    // read as 16-bit whatever the header says, and an odd last byte is ignored: 49 bytes give two
    // samples.
    const qint64 count = (bytes.size() - 44) / 2;
    w.samples.resize(size_t(count));
    for (qint64 i = 0; i < count; ++i)
        w.samples[size_t(i)] = le16(bytes, int(44 + 2 * i));
    return w;
}

// valid_ is set by the last line alone, so an early return leaves the session without it; check
// isValid before the first start.
ProgramSession::ProgramSession(const QVariantMap& extraSettings)
{
    if (!dir_.isValid())
        return;
    const QDir root(dir_.path());
    for (const char* sub : {"home/Documents", "config/sayloft", "data/sayloft", "cache", "tmp", "runtime"})
        root.mkpath(QString::fromLatin1(sub));
    // The XDG rules want the runtime folder open to its owner alone.
    QFile::setPermissions(root.filePath(QStringLiteral("runtime")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // The tiny test model takes the file name of the small one, so the program finds a voice model
    // without a download.
    if (!QFile::copy(testsupport::testDataPath(QStringLiteral("ggml-tiny-random.bin")),
                     root.filePath(QStringLiteral("data/sayloft/ggml-small.bin"))))
        return;

    QSettings conf(root.filePath(QStringLiteral("config/sayloft/sayloft.conf")), QSettings::IniFormat);
    // Service hosts point at a port of this machine where no server is expected, so a request
    // fails here and does not reach a real service.
    const QString closedPort = QStringLiteral("http://127.0.0.1:9");
    conf.setValue(QStringLiteral("completedOnboarding"), true);
    conf.setValue(QStringLiteral("whisperThreadCount"), 2);
    conf.setValue(QStringLiteral("llamaThreadCount"), 2);
    conf.setValue(QStringLiteral("enableSoundEffects"), false);
    conf.setValue(QStringLiteral("errorLoggingEnabled"), false);
    for (const char* key : {"sayloftServiceHost", "openAIHost", "groqHost", "anthropicHost", "deepgramHost",
                            "ollamaHost", "modelDownloadHost", "modelHubHost", "crashReportEndpoint"})
        conf.setValue(QString::fromLatin1(key), closedPort);
    // Written after the defaults, so a test can replace them, as with completedOnboarding set to
    // false.
    for (auto it = extraSettings.cbegin(); it != extraSettings.cend(); ++it)
        conf.setValue(it.key(), it.value());
    // Writes the file out now: the program reads it at its start, and a failed write shows in
    // status.
    conf.sync();
    valid_ = conf.status() == QSettings::NoError;
}

// Runs before the members are destroyed, so the programs have ended while their folder and logs
// still exist.
ProgramSession::~ProgramSession()
{
    for (auto& child : children_)
        stop(child.get());
}

void ProgramSession::stop(QProcess* program)
{
    // A program that has already ended is not judged here; its exit code is for the test to check.
    if (program->state() == QProcess::NotRunning)
        return;
    program->terminate();
    // Far above what a quit takes on a loaded machine.
    if (testsupport::waitFor([&] { return program->state() == QProcess::NotRunning; }, 30s)) {
        // A crash or a non-zero exit fails the running test, with the last 40 lines of the log: of
        // 100 lines, mid starts at 60.
        const QStringList lines = logOf(program).split('\n');
        EXPECT_TRUE(program->exitStatus() == QProcess::NormalExit && program->exitCode() == 0)
            << "the program " << program->processId() << " did not quit cleanly: "
            << (program->exitStatus() == QProcess::NormalExit ? "exit code " : "crashed, signal ")
            << program->exitCode() << "; its last lines:\n"
            << lines.mid(std::max<qsizetype>(0, lines.size() - 40)).join('\n').toStdString();
        return;
    }
    // Counts as a test failure too; the kill keeps the program from outliving the session.
    ADD_FAILURE() << "the program " << program->processId() << " did not quit; killed";
    program->kill();
    program->waitForFinished(5000);
}

// A second start without arguments that exits with 0 is the sign that the first one answers. A
// timeout or a crash compares unequal to 0. The timeout applies to each of the two steps, so the
// call can take twice as long.
bool ProgramSession::programHasStarted(std::chrono::milliseconds timeout)
{
    // A start before the first one holds the instance would be the instance itself.
    return waitForInstanceSocket(timeout) && runToExit({}, timeout) == 0;
}

// Knows the programs of this session, those that have ended included; any other pointer gives an
// empty string.
QString ProgramSession::outputOf(const QProcess* program) const
{
    for (const auto& child : children_)
        if (child.get() == program)
            return logOf(program);
    return {};
}

QString ProgramSession::appFolderPath() const
{
    return QDir(dir_.path()).filePath(QStringLiteral("home/Documents/sayloft"));
}

// Creates missing parent folders and replaces an existing file. A partial write counts as a
// failure.
bool ProgramSession::writeAppFile(const QString& relativePath, const QByteArray& contents) const
{
    const QString path = QDir(appFolderPath()).filePath(relativePath);
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(contents) == contents.size();
}

bool ProgramSession::writeMode(const QString& key, const QString& name, const QJsonObject& fields) const
{
    QJsonObject mode{{"key", key}, {"name", name}, {"voiceModelID", "small"}, {"language", "en"}, {"version", 2}};
    // fields win over the defaults above, "key" included, while the file name still comes from the
    // key argument.
    for (auto it = fields.begin(); it != fields.end(); ++it)
        mode.insert(it.key(), it.value());
    return writeAppFile(QStringLiteral("modes/%1.json").arg(key), QJsonDocument(mode).toJson());
}

QString ProgramSession::recordingsPath() const
{
    return QDir(appFolderPath()).filePath(QStringLiteral("recordings"));
}

QStringList ProgramSession::recordingFolders() const
{
    QStringList names = QDir(recordingsPath()).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    return names;
}

// A file that is missing, half written or not a JSON object gives nullopt, so this can be polled
// while the program is writing.
std::optional<QJsonObject> ProgramSession::metadata(const QString& folder) const
{
    QFile file(QDir(recordingsPath()).filePath(folder + QStringLiteral("/meta.json")));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object();
}

// A recording counts as finished once its meta.json can be parsed; a folder alone means that it
// has begun.
QStringList ProgramSession::finishedRecordings() const
{
    QStringList done;
    for (const QString& folder : recordingFolders())
        if (metadata(folder))
            done << folder;
    return done;
}

QProcessEnvironment ProgramSession::environment() const
{
    const QDir root(dir_.path());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), root.filePath(QStringLiteral("home")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), root.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), root.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), root.filePath(QStringLiteral("cache")));
    env.insert(QStringLiteral("TMPDIR"), root.filePath(QStringLiteral("tmp")));
    // A runtime folder of its own for the instance's lock and socket; the sound server
    // stays the session's.
    const QString sessionRuntime = env.value(QStringLiteral("XDG_RUNTIME_DIR"));
    if (!env.contains(QStringLiteral("PULSE_SERVER")) && !sessionRuntime.isEmpty())
        env.insert(QStringLiteral("PULSE_SERVER"),
                   QStringLiteral("unix:") + sessionRuntime + QStringLiteral("/pulse/native"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), root.filePath(QStringLiteral("runtime")));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // Qt Quick items join the accessibility tree only when it is on from the start.
    env.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    // An inherited documents folder could lead out of the test's home, where appFolderPath expects
    // the files.
    env.remove(QStringLiteral("XDG_DOCUMENTS_DIR"));
    // Chromium, inside Qt WebEngine, refuses to run as root with its sandbox on.
    if (::geteuid() == 0)
        env.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
    return env;
}

// The session keeps ownership; the returned pointer stays valid until the session goes, since
// growing children_ moves the unique_ptrs and not the processes. A failed start is not reported
// here: the process is then simply not running.
QProcess* ProgramSession::start(const QStringList& arguments, const QString& workingDir)
{
    auto child = std::make_unique<QProcess>();
    child->setProcessEnvironment(environment());
    child->setWorkingDirectory(workingDir.isEmpty() ? dir_.path() : workingDir);
    child->setProcessChannelMode(QProcess::MergedChannels);
    // Counts from 1, as the loop in logs does; a new file per start keeps the outputs apart.
    const QString log = QDir(dir_.path()).filePath(QStringLiteral("program-%1.log").arg(++logCounter_));
    child->setStandardOutputFile(log);
    child->setProperty(kLogProperty, log);
    child->start(programPath(), arguments);
    child->waitForStarted(5000);
    children_.push_back(std::move(child));
    return children_.back().get();
}

// Three outcomes: the exit code, -1 after a crash, and nullopt when the program did not start or
// had to be killed at the timeout. Its log stays available through logs.
std::optional<int> ProgramSession::runToExit(const QStringList& arguments, std::chrono::milliseconds timeout,
                                             const QString& workingDir)
{
    QProcess* child = start(arguments, workingDir);
    if (!child->waitForFinished(int(timeout.count()))) {
        child->kill();
        child->waitForFinished(3000);
        return std::nullopt;
    }
    if (child->exitStatus() != QProcess::NormalExit)
        return -1;
    return child->exitCode();
}

QStringList ProgramSession::instanceSockets() const
{
    QStringList sockets;
    for (const char* sub : {"runtime", "tmp"}) {
        const QDir folder(QDir(dir_.path()).filePath(QString::fromLatin1(sub)));
        // QDir::System is needed for sockets to be listed at all; the lock file matches the same
        // pattern and is left out.
        for (const QFileInfo& entry : folder.entryInfoList({QStringLiteral("sayloft*")}, QDir::System | QDir::Files))
            if (!entry.fileName().endsWith(QLatin1String(".lock")))
                sockets << entry.filePath();
    }
    return sockets;
}

// Needs an instance already running as pid: the link is passed on by a second, short-lived start.
std::optional<ProgramWindow> ProgramSession::recordThroughTheLink(qint64 pid)
{
    if (runToExit({QStringLiteral("sayloft://record")}, kStartBound) != 0)
        return std::nullopt;
    std::optional<ProgramWindow> window;
    const bool shown = testsupport::waitFor(
        [&] {
            const std::vector<ProgramWindow> windows = shownWindows(pid);
            // Taken when exactly one window is shown, so it can't be confused with another. It is
            // kept over later tries, while the recording's folder may still be on its way.
            if (windows.size() == 1)
                window = windows.front();
            return window && !recordingFolders().isEmpty();
        },
        20s);
    return shown ? window : std::nullopt;
}

QString ProgramSession::instanceName() const
{
    return QDir(dir_.path())
        .filePath(QStringLiteral("runtime/sayloft-") + qEnvironmentVariable("USER", QStringLiteral("user")));
}

bool ProgramSession::waitForInstanceSocket(std::chrono::milliseconds timeout)
{
    return testsupport::waitFor([&] { return !instanceSockets().isEmpty(); }, timeout);
}

// Reads the settings file, not the program's memory; a key that was never written gives an invalid
// QVariant.
QVariant ProgramSession::storedSetting(const QString& key) const
{
    QSettings conf(QDir(dir_.path()).filePath(QStringLiteral("config/sayloft/sayloft.conf")), QSettings::IniFormat);
    return conf.value(key);
}

QString ProgramSession::logs() const
{
    QString all;
    for (int i = 1; i <= logCounter_; ++i) {
        QFile file(QDir(dir_.path()).filePath(QStringLiteral("program-%1.log").arg(i)));
        // The last 4000 bytes of each start, to keep a failure message readable.
        if (file.open(QIODevice::ReadOnly))
            all += QStringLiteral("--- program start %1\n").arg(i) + QString::fromUtf8(file.readAll().right(4000));
    }
    return all;
}

// The keys go to whatever has the keyboard focus, in xdotool's notation, such as "ctrl+a".
bool pressKeys(const QString& keys)
{
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"), {"key", "--delay", "0", keys});
    return xdotool.waitForFinished(5000) && xdotool.exitCode() == 0;
}

// Blocks until the file has been played, so timeout must exceed its length. It needs a sink named
// micsink on the sound server; paplay's own messages go to the test's output.
bool playIntoMicrophone(const QString& wavPath, std::chrono::milliseconds timeout)
{
    QProcess player;
    player.setProcessChannelMode(QProcess::ForwardedChannels);
    player.start(QStringLiteral("paplay"), {QStringLiteral("--device=micsink"), wavPath});
    if (!player.waitForStarted(5000))
        return false;
    if (!player.waitForFinished(int(timeout.count()))) {
        player.kill();
        player.waitForFinished(3000);
        return false;
    }
    return player.exitStatus() == QProcess::NormalExit && player.exitCode() == 0;
}

} // namespace e2e
