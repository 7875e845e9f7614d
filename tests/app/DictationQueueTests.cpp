// The dictations that wait: for a missing voice model, and files for their turn.
#include "DictationScenario.h"
#include "core/Notifications.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using testsupport::waitFor;
using Shortcut = ShortcutsPort::Name;

// Drives the dictation delegate over fakes while the local model is off the disk or the recogniser
// is held back, and checks what waits, what runs later and what is dropped. A request enters by
// toggle, shortcut, file list or notification; the fake managers then play the download, with
// entry signals for its progress or failure and setOnDisk for its completion. Outcomes are read
// from counters and lists that grow over a whole test. Checks that nothing happened let the event
// loop turn for a while first, so that a wrong start has time to show.
TEST_F(DictationScenario, MissingLocalModelOpensDownloadAndStartsNothing)
{
    managers->setOnDisk(Model::tiny(), false);
    delegate->toggleRecording();
    testsupport::spin(std::chrono::milliseconds(30));
    EXPECT_EQ(windows.downloads, 1);
    EXPECT_EQ(recorder.starts, 0);
    EXPECT_EQ(state(), S::Ready);
}

// The request has to outlast signals that aren't its completion and then be used up by the one
// that is. No second press is made: the recording begins from the arrival of the model alone.
TEST_F(DictationScenario, TheDictationThatAskedForAMissingModelRunsOnceItIsDownloaded)
{
    const QString tiny = Model::tiny().id;
    // A shortcut start waits for the download and records once it completed.
    managers->setOnDisk(Model::tiny(), false);
    shortcuts.press(Shortcut::toggleRecording);
    ASSERT_TRUE(waitFor([&] { return windows.downloads == 1; }));
    // Progress on the awaited model, then the full progress of a different one: neither may
    // release the waiting recording.
    emit managers->models.downloadEntryChanged(tiny, true, 0.01);
    emit managers->models.downloadEntryChanged("another-model", true, 1.0);
    testsupport::spin(std::chrono::milliseconds(30));
    EXPECT_EQ(recorder.starts, 0) << "only its own model's completion starts it";
    managers->setOnDisk(Model::tiny(), true);
    ASSERT_TRUE(settle(S::Recording));
    EXPECT_EQ(recognizer.loads, 1);
    // The state is Recording by now, so this toggle stops the dictation instead of asking for
    // another.
    delegate->toggleRecording();
    ASSERT_TRUE(settle(S::Complete));
    EXPECT_EQ(insertion.pasted, QStringList{"hello world"});
    managers->setOnDisk(Model::tiny(), true); // a later completion runs nothing
    testsupport::spin(std::chrono::milliseconds(30));
    EXPECT_EQ(recorder.starts, 1);
}

// A file takes the same wait as a recording but never touches the recorder, so its start count
// stays 0 while the text is still pasted.
TEST_F(DictationScenario, AFileThatAskedForAMissingModelIsTranscribedOnceItIsDownloaded)
{
    const QString tiny = Model::tiny().id;
    managers->setOnDisk(Model::tiny(), false);
    delegate->handleOpenURLs({testsupport::testDataPath("speech_one_voice.wav")});
    ASSERT_TRUE(waitFor([&] { return windows.downloads == 1; }));
    EXPECT_EQ(recognizer.transcriptions, 0);
    managers->setOnDisk(Model::tiny(), true);
    // Waits for the saved record, not for the paste, because the recording folder is counted next.
    ASSERT_TRUE(waitFor([&] { return saved == 1; }, std::chrono::seconds(5)));
    EXPECT_EQ(recognizer.transcriptions, 1);
    EXPECT_EQ(fileRecordings().size(), 1) << "the file gets its recording folder";
    EXPECT_EQ(recorder.starts, 0);
    EXPECT_EQ(insertion.pasted, QStringList{"hello world"});
}

// Both parts share one fixture, so the download count runs on: 1 for the failed request, 2 for the
// second recording, 3 for the file that replaces it.
TEST_F(DictationScenario, AFailedDownloadOrANewerRequestDropsTheWaitingDictation)
{
    const QString tiny = Model::tiny().id;
    // Failed or cancelled: the entry goes, and a later completion runs nothing.
    managers->setOnDisk(Model::tiny(), false);
    delegate->toggleRecording();
    ASSERT_TRUE(waitFor([&] { return windows.downloads == 1; }));
    emit managers->models.downloadEntryChanged(tiny, false, 0.0);
    // Gives the vanished entry time to be handled before the model turns up; the completion must
    // find nobody waiting.
    testsupport::spin(std::chrono::milliseconds(30));
    managers->setOnDisk(Model::tiny(), true);
    testsupport::spin(std::chrono::milliseconds(50));
    EXPECT_EQ(recorder.starts, 0);
    EXPECT_EQ(state(), S::Ready);

    // A newer request (a file) takes the place of the waiting recording.
    managers->setOnDisk(Model::tiny(), false);
    delegate->toggleRecording();
    ASSERT_TRUE(waitFor([&] { return windows.downloads == 2; }));
    delegate->handleOpenURLs({testsupport::testDataPath("speech_dialogue.wav")});
    ASSERT_TRUE(waitFor([&] { return windows.downloads == 3; }));
    // Only states from here on matter: the list is searched below for a Recording that began when
    // the model arrived.
    states.clear();
    managers->setOnDisk(Model::tiny(), true);
    ASSERT_TRUE(waitFor([&] { return saved == 1; }, std::chrono::seconds(5)));
    testsupport::spin(std::chrono::milliseconds(50));
    EXPECT_EQ(recognizer.transcriptions, 1);
    // Searches the history and not the current state, since a recording that began and ended in
    // between would no longer be visible in state().
    EXPECT_EQ(std::count(states.begin(), states.end(), S::Recording), 0) << "the dropped recording never starts";
    // The alerts were not cleared between the parts, so this covers the failed download as well as
    // the replaced recording.
    EXPECT_TRUE(alerts.isEmpty());
}

// A recording waits for the download only while the download window stays open; once
// the user closed it, a completed download starts nothing.
TEST_F(DictationScenario, ClosingTheDownloadWindowDropsTheWaitingRecording)
{
    managers->setOnDisk(Model::tiny(), false);
    shortcuts.press(Shortcut::toggleRecording);
    ASSERT_TRUE(waitFor([&] { return windows.downloads == 1; }));
    // The callback must be set before it is called; it stands for the user closing the window.
    ASSERT_TRUE(windows.closeDownloadWindow);
    windows.closeDownloadWindow();
    managers->setOnDisk(Model::tiny(), true);
    testsupport::spin(std::chrono::milliseconds(50));
    EXPECT_EQ(recorder.starts, 0) << "a recording started without the user";
    EXPECT_EQ(state(), S::Ready);
    EXPECT_TRUE(alerts.isEmpty()) << "the user closed the window: nothing to say";
}

// Files handed over while the model is missing all wait, and run in order once it
// arrived; so does a file handed over during a recording, once that recording ended.
TEST_F(DictationScenario, EveryFileWaitsForTheDownloadAndRunsInOrder)
{
    const QString a = testsupport::testDataPath("speech_one_voice.wav");
    const QString b = testsupport::testDataPath("speech_dialogue.wav");
    managers->setOnDisk(Model::tiny(), false);
    delegate->handleOpenURLs({a});
    ASSERT_TRUE(waitFor([&] { return windows.downloads == 1; }));
    // Unlike a newer request after a waiting recording, a second file joins the first and does not
    // replace it.
    delegate->handleOpenURLs({b});
    testsupport::spin(std::chrono::milliseconds(30));
    EXPECT_TRUE(fileRecordings().isEmpty());
    managers->setOnDisk(Model::tiny(), true);
    ASSERT_TRUE(waitFor([&] { return saved == 2; }, std::chrono::seconds(5)));
    // Order is told by length: folders come sorted by name, and each output.wav must have the
    // frame count of its source. The two sources therefore need different lengths.
    EXPECT_EQ(fileRecordingFrames(), (QList<quint64>{framesOf(a), framesOf(b)}));
    EXPECT_TRUE(alerts.isEmpty());

    // Either state accepts the next toggle as a start; which one is seen depends on how far the
    // last file has got.
    ASSERT_TRUE(waitFor([&] { return state() == S::Complete || state() == S::Ready; }));
    delegate->toggleRecording();
    ASSERT_TRUE(settle(S::Recording));
    delegate->handleOpenURLs({a});
    testsupport::spin(std::chrono::milliseconds(30));
    EXPECT_EQ(fileRecordings().size(), 2) << "the file waits for the recording";
    delegate->toggleRecording();
    // Four records: two files from the first part, the microphone recording, and the file that
    // waited for it. The frame list below has three entries, as the fake recorder keeps its
    // recording elsewhere.
    ASSERT_TRUE(waitFor([&] { return saved == 4; }, std::chrono::seconds(5)))
        << "the file handed over during the recording runs after it";
    EXPECT_EQ(fileRecordingFrames(), (QList<quint64>{framesOf(a), framesOf(b), framesOf(a)}));
}

// The download ends without the file, or its window is closed: one alert names every
// file that waited, and none of them runs later.
TEST_F(DictationScenario, TheFilesLeftWithoutTheModelAreNamedInOneAlert)
{
    const QString a = testsupport::testDataPath("speech_one_voice.wav");
    const QString b = testsupport::testDataPath("speech_dialogue.wav");
    const QString tiny = Model::tiny().id;
    for (const bool closeWindow : {false, true}) {
        SCOPED_TRACE(closeWindow ? "window closed" : "download failed");
        // Both endings run on the same fixture, so the first round's alert has to go before the
        // second is counted.
        alerts.clear();
        alertMessages.clear();
        managers->setOnDisk(Model::tiny(), false);
        delegate->handleOpenURLs({a, b});
        // The count carries over from the first round, hence a lower bound and not an exact
        // number.
        ASSERT_TRUE(waitFor([&] { return windows.downloads >= 1; }));
        if (closeWindow) {
            windows.closeDownloadWindow();
        } else {
            // The entry first appears and then goes with the model still absent, which is how a
            // failed download looks to the delegate.
            emit managers->models.downloadEntryChanged(tiny, true, 0.2);
            emit managers->models.downloadEntryChanged(tiny, false, 0.0);
        }
        ASSERT_TRUE(waitFor([&] { return !alerts.isEmpty(); }));
        // Time for a second alert to appear; without it, one alert per file could pass as a single
        // one.
        testsupport::spin(std::chrono::milliseconds(30));
        ASSERT_EQ(alerts.size(), 1);
        EXPECT_EQ(alerts.first(), "2 files were not transcribed");
        const QString message = alertMessages.first();
        EXPECT_TRUE(message.contains(a) && message.contains(b) && message.indexOf(a) < message.indexOf(b))
            << message.toStdString();
        // The model arrives after all, yet the files already reported must neither run nor cause
        // another alert.
        managers->setOnDisk(Model::tiny(), true);
        testsupport::spin(std::chrono::milliseconds(50));
        EXPECT_TRUE(fileRecordings().isEmpty());
        EXPECT_EQ(alerts.size(), 1);
    }
}

TEST_F(DictationScenario, FilesHandedOverWhileOneRunsAreQueuedInOrder)
{
    const QString first = testsupport::testDataPath("speech_one_voice.wav");
    const QString second = testsupport::testDataPath("speech_dialogue.wav");
    // The fake recogniser now keeps its answer in pending until the test calls it, so the first
    // file stays in progress while others arrive.
    recognizer.hold = true;
    delegate->handleOpenURLs({first});
    ASSERT_TRUE(waitFor([&] { return bool(recognizer.pending); }));
    delegate->handleOpenURLs({second});
    // The notification hub is a second way in. It hands over the first file again: a duplicate is
    // queued as a job of its own, not merged.
    emit Notifications::hub().startTranscribeFromFile(first);
    testsupport::spin(std::chrono::milliseconds(30));
    EXPECT_EQ(recognizer.transcriptions, 1);
    // The hold is lifted before the answer is given, so that the next files are answered directly;
    // the other way round, a following file could be held too and three saves would never come.
    recognizer.hold = false;
    recognizer.pending();
    ASSERT_TRUE(waitFor([&] { return saved == 3; }, std::chrono::seconds(5)));
    EXPECT_EQ(recognizer.transcriptions, 3);
    EXPECT_EQ(insertion.pasted.size(), 3);
    EXPECT_EQ(fileRecordingFrames(), (QList<quint64>{framesOf(first), framesOf(second), framesOf(first)}))
        << "each file its own recording folder, in the order handed over";
    EXPECT_TRUE(alerts.isEmpty());
}
