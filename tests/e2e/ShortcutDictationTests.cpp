// A dictation driven by the toggle shortcut (Alt+Space through XTest), recorded from the
// virtual microphone, pasted into the focused text field of another program.

#include "HelperWindowProcess.h"
#include "ProgramSession.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace e2e;
using testsupport::testDataPath;
using testsupport::waitFor;

TEST(ShortcutDictation, PastesIntoTheFocusedFieldAndRestoresTheClipboard)
{
    ProgramSession session({{"restoreClipboardEnabled", true}, {"restoreClipboardTimeDelay", 0.5}});
    ASSERT_TRUE(session.isValid());
    const QString kept = QStringLiteral("kept on the clipboard");
    // Started before the program and in the session's environment; it is given the text that must
    // be back on the clipboard at the end.
    HelperWindowProcess field(QStringLiteral(SAYLOFT_E2E_TEXT_FIELD), {kept}, session.environment());
    ASSERT_TRUE(field.waitForLine("ready", 10s)) << "the helper window never got the focus";

    session.start({});
    ASSERT_TRUE(session.waitForInstanceSocket());
    // Later starts are answered only after the shortcuts were grabbed, so from here on a key press
    // cannot come too early.
    ASSERT_TRUE(session.programHasStarted()) << session.logs().toStdString();
    ASSERT_TRUE(field.waitForLine("ready", 1s));

    ASSERT_TRUE(pressShortcut());
    // The test session leaves Alt+Space to the program: a failed grab is a failure.
    ASSERT_TRUE(waitFor([&] { return !session.recordingFolders().isEmpty(); }, 15s))
        << "Alt+Space did not start a recording: the program does not grab the toggle shortcut";

    // The folder appears when the recording starts, meta.json only at the end, so the name is kept
    // now and its metadata polled later.
    const QString folder = session.recordingFolders().first();
    // Returns once the WAV has played out, so the second press ends the recording after the
    // speech.
    ASSERT_TRUE(playIntoMicrophone(testDataPath("speech_one_voice.wav")));
    ASSERT_TRUE(pressShortcut());
    ASSERT_TRUE(waitFor([&] { return session.metadata(folder).has_value(); }, kRecognitionBound))
        << qPrintable(session.logs());
    // The expected text is read from the recording itself, as the generated model's words are not
    // known beforehand.
    const QString result = session.metadata(folder)->value("result").toString();
    ASSERT_FALSE(result.isEmpty());

    EXPECT_TRUE(field.waitForLine(QStringLiteral("text:") + result, 10s))
        << "field shows: " << field.lastWithPrefix("text:").toStdString() << qPrintable(session.logs());
    // Checked after the pasted text was seen: before the paste the clipboard could still hold the
    // kept text, and the check would prove nothing.
    EXPECT_TRUE(waitFor([&] { return field.lastWithPrefix("clipboard:") == kept; }, 10s))
        << "clipboard holds: " << field.lastWithPrefix("clipboard:").toStdString() << qPrintable(session.logs());
}
