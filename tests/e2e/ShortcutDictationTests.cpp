// A dictation driven by the toggle shortcut (Alt+Space through XTest), recorded from the
// virtual microphone, pasted into the focused text field of another program.

#include "ProgramSession.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace e2e;
using testsupport::testDataPath;
using testsupport::waitFor;

namespace {

// The helper window; collects what it reports on its output.
class TextField {
public:
    // accessible: the window is on the accessibility bus, so a paste into it is confirmed.
    TextField(QProcessEnvironment env, const QString& clipboardText, bool accessible = true)
    {
        if (accessible)
            env.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        else
            env.remove(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"));
        process_.setProcessEnvironment(env);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QObject::connect(&process_, &QProcess::readyReadStandardOutput, [this] {
            while (process_.canReadLine())
                lines_ << QString::fromUtf8(process_.readLine()).chopped(1);
        });
        process_.start(QStringLiteral(SAYLOFT_E2E_TEXT_FIELD), {clipboardText});
        process_.waitForStarted(5000);
    }
    ~TextField()
    {
        process_.kill();
        process_.waitForFinished(3000);
    }
    bool waitForLine(const QString& line, std::chrono::milliseconds timeout)
    {
        return waitFor([&] { return lines_.contains(line); }, timeout);
    }
    QString lastWithPrefix(const QString& prefix) const
    {
        for (auto it = lines_.crbegin(); it != lines_.crend(); ++it)
            if (it->startsWith(prefix))
                return it->mid(prefix.size());
        return QString();
    }
    const QStringList& lines() const { return lines_; }

private:
    QProcess process_;
    QStringList lines_;
};

bool pressShortcut()
{
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"), {"key", "--delay", "0", "alt+space"});
    return xdotool.waitForFinished(5000) && xdotool.exitCode() == 0;
}

} // namespace

TEST(ShortcutDictation, PastesIntoTheFocusedFieldAndRestoresTheClipboard)
{
    ProgramSession session({{"restoreClipboardEnabled", true}, {"restoreClipboardTimeDelay", 0.5}});
    ASSERT_TRUE(session.isValid());
    const QString kept = QStringLiteral("kept on the clipboard");
    TextField field(session.environment(), kept);
    ASSERT_TRUE(field.waitForLine("ready", 10s)) << "the helper window never got the focus";

    session.start({});
    ASSERT_TRUE(session.waitForInstanceSocket());
    testsupport::spin(1s); // the shortcuts are grabbed while the program finishes launching
    ASSERT_TRUE(field.waitForLine("ready", 1s));

    ASSERT_TRUE(pressShortcut());
    // The test session leaves Alt+Space to the program: a failed grab is a failure.
    ASSERT_TRUE(waitFor([&] { return !session.recordingFolders().isEmpty(); }, 15s))
        << "Alt+Space did not start a recording: the program does not grab the toggle shortcut";

    const QString folder = session.recordingFolders().first();
    ASSERT_TRUE(playIntoMicrophone(testDataPath("speech_one_voice.wav")));
    ASSERT_TRUE(pressShortcut());
    ASSERT_TRUE(waitFor([&] { return session.metadata(folder).has_value(); }, 90s)) << qPrintable(session.logs());
    const QString result = session.metadata(folder)->value("result").toString();
    ASSERT_FALSE(result.isEmpty());

    EXPECT_TRUE(field.waitForLine(QStringLiteral("text:") + result, 10s))
        << "field shows: " << field.lastWithPrefix("text:").toStdString() << qPrintable(session.logs());
    EXPECT_TRUE(waitFor([&] { return field.lastWithPrefix("clipboard:") == kept; }, 10s))
        << "clipboard holds: " << field.lastWithPrefix("clipboard:").toStdString() << qPrintable(session.logs());
}
