// The HTML view's helper in the running program: started once for the results of the
// dictations made while the voice model stays loaded, ended with the model.
#include "ProgramSession.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>
#include <set>

using namespace e2e;
using testsupport::testDataPath;
using testsupport::waitFor;

namespace {

// The running helpers of the HTML view that a process started.
std::set<qint64> htmlViewHelpers(qint64 parent)
{
    std::set<qint64> found;
    for (const QString& name : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool numeric = false;
        const qint64 pid = name.toLongLong(&numeric);
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!numeric || !stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() < 2 || fields.at(0) == "Z" || fields.at(1).toLongLong() != parent)
            continue;
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().contains("sayloft-html-view"))
            found.insert(pid);
    }
    return found;
}

} // namespace

// Two files while the model stays loaded, each result shown and its window closed by the
// user: one helper serves both; it ends when the model unloads.
TEST(ProgramHTMLView, OneHelperServesTheResultsWhileTheModelStaysLoadedAndEndsWithIt)
{
    constexpr double kUnloadSeconds = 15;
    ProgramSession session({{"voiceModelActiveDelay", kUnloadSeconds}});
    ASSERT_TRUE(session.isValid());
    const QString speech = testDataPath("speech_one_voice.wav");
    QProcess* program = session.start({speech});
    const qint64 pid = program->processId();
    std::set<qint64> seen;
    auto watch = [&](const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
        return waitFor(
            [&] {
                const std::set<qint64> now = htmlViewHelpers(pid);
                seen.insert(now.begin(), now.end());
                return condition();
            },
            timeout);
    };
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        if (round == 2) {
            EXPECT_EQ(session.runToExit({speech}, kStartBound), std::optional<int>(0));
        }
        ASSERT_TRUE(watch([&] { return session.finishedRecordings().size() == size_t(round); }, kRecognitionBound));
        EXPECT_TRUE(watch([&] { return !htmlViewHelpers(pid).empty(); }, 20s)) << "no helper for the result";
        // The user closes the window; a helper started meanwhile is seen too.
        QProcess::execute("xdotool", {"key", "Escape"});
        (void)watch([] { return false; }, 1s);
    }
    EXPECT_EQ(seen.size(), 1u) << "helpers started for two results: " << seen.size();
    EXPECT_EQ(htmlViewHelpers(pid), seen) << "the helper did not stay while the model is loaded";
    EXPECT_TRUE(waitFor([&] { return htmlViewHelpers(pid).empty(); },
                        std::chrono::milliseconds(int(kUnloadSeconds * 1000)) + 15s))
        << "the helper outlived the model";
    EXPECT_EQ(program->state(), QProcess::Running);
    if (::testing::Test::HasFailure())
        std::fprintf(stderr, "%s\n", qPrintable(session.logs()));
}
