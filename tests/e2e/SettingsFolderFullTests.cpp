// The running program whose settings folder is on a full file system (a small tmpfs): a
// mode chosen by link cannot be stored, and the user is told so once.

#include "ProgramAccessibility.h"

#include "support/SmallDisk.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace e2e;
using testsupport::waitFor;

namespace {

// Counts list entries, not occurrences: filter() keeps each entry that contains the text anywhere,
// so an entry holding it twice still counts once.
int countOf(const QStringList& texts, const QString& text)
{
    return int(texts.filter(text).size());
}

// A file that cannot be opened gives the same empty result as an empty one, so a caller that polls
// simply finds no match yet.
QByteArray fileText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(SettingsFolderFull, AModeChosenByLinkThatCannotBeStoredIsToldOnce)
{
    ProgramSession session;
    ASSERT_TRUE(session.isValid());
    ASSERT_TRUE(session.writeMode(QStringLiteral("b-mail"), QStringLiteral("Mail")));
    const QString folder = QDir(session.root()).filePath(QStringLiteral("config/sayloft"));
    const QString conf = QDir(folder).filePath(QStringLiteral("sayloft.conf"));
    // The small disk is mounted on this very folder and would cover the file, so the settings are
    // held in memory and written back after the mount.
    const QByteArray settings = fileText(conf);
    ASSERT_FALSE(settings.isEmpty());
    ASSERT_TRUE(QFile::remove(conf));
    testsupport::SmallDisk disk(256 * 1024, folder);
    if (!disk.mayMount())
        GTEST_SKIP() << "a tmpfs cannot be mounted here: " << disk.error().toStdString();
    ASSERT_TRUE(disk.isMounted()) << disk.error().toStdString();
    {
        // The inner scope closes the file, which flushes its buffer, before the program starts and
        // reads it.
        QFile file(conf);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(settings) == settings.size());
    }

    QProcess* program = session.start({});
    ASSERT_TRUE(session.waitForInstanceSocket()) << qPrintable(session.logs());
    ASSERT_TRUE(session.programHasStarted()) << qPrintable(session.logs());
    // Filled only once the start is over, so the first write that fails is the one the mode link
    // causes.
    ASSERT_TRUE(disk.fill(0));
    const qint64 pid = program->processId();

    // Exit code 0 only tells that the link was handed over; the running instance fails to store
    // the mode later, hence the polling below.
    ASSERT_EQ(session.runToExit({QStringLiteral("sayloft://mode?key=b-mail")}, kStartBound), std::optional<int>(0));
    QStringList texts;
    ASSERT_TRUE(waitFor(
        [&] {
            texts = textsOf(pid);
            return texts.join('\n').contains(QStringLiteral("No space left on device"));
        },
        30s))
        << "shown: " << texts.join(" | ").toStdString() << qPrintable(session.logs());
    const QString shown = texts.join('\n');
    EXPECT_TRUE(shown.contains(QStringLiteral("Could not save the settings"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(folder)) << shown.toStdString();
    // Taken as the baseline instead of a fixed 1, so the later comparison holds even if one alert
    // exposes the sentence in several texts.
    const int told = countOf(texts, QStringLiteral("Could not save the settings"));

    // A second change that cannot be written either: no second alert.
    ASSERT_EQ(session.runToExit({QStringLiteral("sayloft://mode?key=default")}, kStartBound), std::optional<int>(0));
    // A missing second alert proves something only after the link was handled: the log line shows
    // the switch, and the next check needs an answer from the instance's event loop.
    ASSERT_TRUE(waitFor([&] { return session.outputOf(program).contains("Switching to default mode"); }, 20s));
    ASSERT_TRUE(session.programHasStarted()) << "the instance answers after the second link";
    EXPECT_EQ(countOf(textsOf(pid), QStringLiteral("Could not save the settings")), told);
    // Counts over the program's whole output, so 1 covers both failed changes together.
    EXPECT_EQ(session.outputOf(program).count(QStringLiteral("Could not write the settings")), 1)
        << qPrintable(session.outputOf(program));

    // With room again the next change is stored.
    disk.freeSpace();
    // The second link left the default mode active, so choosing b-mail again is a real change that
    // has to be written.
    ASSERT_EQ(session.runToExit({QStringLiteral("sayloft://mode?key=b-mail")}, kStartBound), std::optional<int>(0));
    EXPECT_TRUE(waitFor([&] { return fileText(conf).contains("activeModeKey=b-mail"); }, 20s))
        << fileText(conf).toStdString();
    EXPECT_EQ(program->state(), QProcess::Running);
}
