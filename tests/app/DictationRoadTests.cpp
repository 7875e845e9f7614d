// The road of a dictation after its capture: recognition, clean-up, live text, records and logs.
#include "DictationScenario.h"
#include "support/FakeSystemLog.h"
#include "settings/UserDefaults.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QScopeGuard>
#include <gtest/gtest.h>

using testsupport::waitFor;
using Shortcut = ShortcutsPort::Name;

// Follows dictations from the toggle to their results: samples reach the recogniser, the text is
// cleaned up and pasted, and the record, its files and the logs are checked. A test usually sets
// the mode, settings and fakes first, runs a start and a stop, waits for Complete and then reads
// the fakes and the recording's metadata. The fixture's ports look up the diarizer and silence
// detector when asked, so a test may replace them after set-up but before it records. Files are
// written after the paste, so a test that reads them waits for the saved notification.
TEST_F(DictationScenario, StartThenStopPastesAndSavesOnce)
{
    delegate->toggleRecording();
    ASSERT_TRUE(settle(S::Recording));
    EXPECT_TRUE(shortcuts.enabled[Shortcut::cancelRecording]);
    delegate->toggleRecording();
    ASSERT_TRUE(settle(S::Complete));
    // Leaves time for a second paste or a further state change, which the exact comparisons below
    // would catch.
    testsupport::spin(std::chrono::milliseconds(50));
    // Every change signal since launch is listed, including Initializing twice in a row, so an
    // extra or missing signal fails here even if the final state is right.
    EXPECT_EQ(states, (std::vector<S>{S::Initializing, S::Initializing, S::Recording, S::Processing, S::Complete}));
    EXPECT_EQ(insertion.pasted, QStringList{"hello world"});
    EXPECT_TRUE(waitFor([&] { return saved == 1; })); // meta.json comes after the end
    EXPECT_TRUE(QFile::exists(metaPath()));
    EXPECT_EQ(statusItem.icon(), "IconComplete");
    EXPECT_EQ(recorder.wavWrites, 1);
}

// The paste follows the engine's answer: it waits neither for the final write of
// output.wav nor for meta.json, which come after it; the record then has the length of the
// file written and nothing is lost.
TEST_F(DictationScenario, ThePasteDoesNotWaitForTheRecordingsFiles)
{
    recorder.writeHold->hold();
    // A failed ASSERT returns from the test at once; the guard still releases the writer, which
    // would otherwise stay blocked during tear-down.
    const auto releaseAtEnd = qScopeGuard([&] { recorder.writeHold->release(); });
    ASSERT_TRUE(recordThenStop());
    ASSERT_TRUE(waitFor([&] { return !insertion.pasted.isEmpty(); }))
        << "the paste waited for output.wav to be written";
    // The write may begin only after the paste on a loaded machine; it cannot end while held.
    EXPECT_TRUE(waitFor([&] { return recorder.writeHold->isWriting(); })) << "the write never began";
    // The count goes up only when a write has finished, so it is still 0 while the write is held,
    // although the text has been pasted.
    EXPECT_EQ(recorder.wavWrites, 0);
    EXPECT_EQ(saved, 0) << "meta.json waits for output.wav";
    recorder.writeHold->release();
    ASSERT_TRUE(waitFor([&] { return saved == 1; })) << "the record was not written after the paste";
    EXPECT_EQ(recorder.wavWrites, 1);
    EXPECT_EQ(insertion.pasted, QStringList{"hello world"});
    const auto& record = delegate->whisperState()->activeRecordingMetadata();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->result, "hello world");
    EXPECT_TRUE(QFile::exists(metaPath()));
    EXPECT_TRUE(alerts.isEmpty()) << alerts.join(", ").toStdString();
}

// A dictation logged at debug level: its prompt (the user's vocabulary), its transcript and
// the language model's answer never reach the system log, which takes warnings and errors
// only; the debug lines go to standard error alone.
TEST_F(DictationScenario, ADebugLevelDictationKeepsUserContentOutOfTheSystemLog)
{
    FakeSystemLog systemLog;
    testsupport::LogCapture log(QtDebugMsg);
    Model lm = Model::gpt4oMini();
    // With a language model in the mode, the recognised "hello world" is replaced by the fake's
    // answer "rewritten", so there are two texts to look for in the log.
    managers->useLanguageModel(lm, "Fix it");
    ASSERT_TRUE(recordThenStop());
    ASSERT_TRUE(settle(S::Complete));
    testsupport::spin(std::chrono::milliseconds(30));
    // Shows that the whole road was taken, language model included; without that, the absence of
    // its answer from the log would mean nothing.
    ASSERT_EQ(insertion.pasted, QStringList{"rewritten"});

    for (const QString& content : {QStringLiteral("Using prompt string"), QStringLiteral("Starting transcribe"),
                                   QStringLiteral("hello world"), QStringLiteral("rewritten")})
        EXPECT_FALSE(systemLog.received(content)) << content.toStdString();
    for (const FakeSystemLog::Line& line : systemLog.lines())
        EXPECT_TRUE(line.type == SystemLog::Type::warning || line.type == SystemLog::Type::error)
            << line.text.toStdString();
}

// A diarizer that finds no turns must not cost the dictation its text: the recognised words are
// pasted as they are.
TEST_F(DictationScenario, DiarizationWithoutTurnsKeepsText)
{
    auto fake = std::make_shared<FakeDiarizer>();
    diarizer = fake;
    managers->edit([&](Mode& m) { m.diarize = true; });
    ASSERT_TRUE(recordThenStop());
    ASSERT_TRUE(settle(S::Complete));
    EXPECT_EQ(insertion.pasted, QStringList{"hello world"});
}

// The detector has three outcomes, and each decides both what the recogniser gets and what is
// written to the WAV file. A detector that fails must not lose speech, so it counts as if
// everything had been speech.
TEST_F(DictationScenario, VoiceActivityResultDecidesWhatIsRecognised)
{
    struct Case {
        const char* name;
        bool fails, silent;
        size_t recognised; // samples handed to the recogniser; 0: not called
        QStringList pasted;
    };
    const Case cases[] = {
        {"speech found: trimmed", false, false, 8000, {"hello world"}},
        {"no speech: silent", false, true, 0, {}},
        {"detector failed: every sample kept", true, false, 16000, {"hello world"}},
    };
    UserDefaults::current().setValue(SettingsKey::enableSilenceRemoval, true);
    detector = std::make_shared<FakeSilenceDetector>();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        detector->fails = c.fails;
        detector->silent = c.silent;
        // The recogniser isn't called for silence, so a count left from the case before would stay
        // at 8000 and hide that.
        recognizer.lastSampleCount = 0;
        insertion.pasted.clear();
        ASSERT_TRUE(recordThenStop());
        // Silence ends in Complete like any other dictation, only with nothing pasted.
        ASSERT_TRUE(settle(S::Complete));
        testsupport::spin(std::chrono::milliseconds(20));
        EXPECT_EQ(recognizer.lastSampleCount, c.recognised);
        EXPECT_EQ(insertion.pasted, c.pasted);
        // Only found speech shortens the file, to 8000 samples. For silence the recogniser gets 0
        // samples, but all 16000 are still written, as they are when the detector fails.
        EXPECT_EQ(recorder.lastWritten.size(), c.recognised == 8000 ? 8000u : 16000u);
    }
}

// Two rounds show that an unload is not final: the next dictation loads the model and makes a
// detector again, so both counts equal the round number.
TEST_F(DictationScenario, TheIdleUnloadReleasesTheModelAndTheSilenceDetector)
{
    UserDefaults::current().setValue(SettingsKey::enableSilenceRemoval, true);
    // A very short delay lets the idle unload come within the wait below.
    UserDefaults::current().setValue(SettingsKey::voiceModelActiveDelay, 0.05);
    detector = std::make_shared<FakeSilenceDetector>();
    int unloads = 0;
    QObject::connect(delegate->whisperState(), &WhisperState::voiceModelUnloaded, &observer, [&] { ++unloads; });
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(recordThenStop());
        ASSERT_TRUE(settle(S::Complete));
        EXPECT_EQ(recognizer.loads, round);
        EXPECT_EQ(detectorsMade, round);
        ASSERT_TRUE(waitFor([&] { return unloads == round; }));
        EXPECT_FALSE(recognizer.hasContext());
        // The one reference left is the fixture's own pointer; a higher count would mean that the
        // program still holds the detector.
        EXPECT_EQ(detector.use_count(), 1) << "the detector is held after the unload";
    }
}

TEST_F(DictationScenario, TheRoadReadsTheRecordersOwnBuffer)
{
    // The recorder's buffer reaches the recogniser and the WAV writer without a copy,
    // untrimmed and trimmed to one speech range alike.
    recorder.sharedMic = RecordingSamples::adopt(std::vector<float>(32000, 0.1f));
    // The address is kept for comparison: equal sample values could come from a copy, an equal
    // pointer can't.
    const float* buffer = recorder.sharedMic->data();
    detector = std::make_shared<FakeSilenceDetector>();
    // One speech range of 24000 - 16000 = 8000 samples. Being a single piece, it can be passed on
    // as a view into the buffer.
    detector->ranges = std::vector<std::pair<size_t, size_t>>{{16000, 24000}};
    // Silence removal switched on after the voice model was loaded applies at once.
    for (const bool trim : {false, true}) {
        SCOPED_TRACE(trim ? "trimmed" : "untrimmed");
        UserDefaults::current().setValue(SettingsKey::enableSilenceRemoval, trim);
        ASSERT_TRUE(recordThenStop());
        ASSERT_TRUE(settle(S::Complete));
        // Untrimmed, both readers get the start of the buffer and 32000 samples; trimmed, they get
        // the address 16000 samples further on and 8000 samples.
        const float* expected = trim ? buffer + 16000 : buffer;
        EXPECT_EQ(recognizer.lastSampleData, expected);
        EXPECT_EQ(recognizer.lastSampleCount, trim ? 8000u : 32000u);
        EXPECT_EQ(recorder.lastWrittenData, expected);
    }
}

// A live dictation must take in words that arrive while its stream is closing, and clean up the
// joined text once.
TEST_F(DictationScenario, LiveFinalsAfterCloseStreamAreInsertedAndStored)
{
    managers->edit([&](Mode& m) {
        m.voiceModelID = Model::deepgramNova2().id;
        m.realtimeOutput = true;
    });
    // The replacement makes the clean-up visible: the finals "Hello" and "there." join to "Hello
    // there." and become "Hello everyone.", with the full stop kept.
    ASSERT_TRUE(vocabulary.save(vocabulary.vocabulary(), {Replacement::make("there", "everyone")}));
    delegate->toggleRecording();
    ASSERT_TRUE(settle(S::Recording));
    // The recording state alone does not mean that the socket is connected, so the finals are sent
    // only after the connect was seen.
    ASSERT_TRUE(waitFor([&] { return micSocket.connects == 1; }));
    micSocket.final("Hello");
    micSocket.finalsOnClose = {"there."}; // the service's last words come after CloseStream
    delegate->toggleRecording();
    ASSERT_TRUE(settle(S::Complete));
    testsupport::spin(std::chrono::milliseconds(50));
    EXPECT_EQ(micSocket.closes, 1);
    ASSERT_EQ(insertion.pasted.size(), 1);
    EXPECT_EQ(insertion.pasted[0], "Hello everyone.");
    EXPECT_EQ(delegate->whisperState()->resultText(), "Hello everyone."); // cleaned once, not overwritten
    const auto& meta = delegate->whisperState()->activeRecordingMetadata();
    ASSERT_TRUE(meta);
    // The raw result keeps the words as the service sent them, before replacements; only the
    // result has "everyone".
    EXPECT_TRUE(meta->rawResult.contains("there."));
    EXPECT_EQ(meta->result, QString("Hello everyone."));
}

// Recognisers can report times past the end of the audio. With one second recorded, "world" from
// 0.6 to 2.5 ends at 1.0, and "ghost" from 1.5 to 3.0 becomes 1.0 to 1.0.
TEST_F(DictationScenario, SegmentTimesAreClampedToTheAudio)
{
    recognizer.result = Transcript{"hello world",
                                   {Segment{"hello", 0.0f, 0.6f, {}, {}}, Segment{"world", 0.6f, 2.5f, {}, {}},
                                    Segment{"ghost", 1.5f, 3.0f, {}, {}}}};
    delegate->toggleRecording(); // one second of audio
    ASSERT_TRUE(settle(S::Recording));
    delegate->toggleRecording();
    ASSERT_TRUE(settle(S::Complete));
    const auto& meta = delegate->whisperState()->activeRecordingMetadata();
    ASSERT_TRUE(meta);
    // A segment wholly past the end is kept with zero length, so its text isn't lost.
    ASSERT_EQ(meta->segments.size(), 3);
    EXPECT_FLOAT_EQ(meta->segments[0].end, 0.6f);
    EXPECT_FLOAT_EQ(meta->segments[1].end, 1.0f);
    EXPECT_FLOAT_EQ(meta->segments[2].start, 1.0f);
    EXPECT_FLOAT_EQ(meta->segments[2].end, 1.0f);
}

TEST_F(DictationScenario, AddressesAndTextStayOutOfInfoLogs)
{
    Mode mail;
    mail.key = "mail";
    mail.name = "Mail";
    mail.voiceModelID = Model::tiny().id;
    // The front browser's address below matches this site, which makes the program choose the mode
    // by the address.
    mail.activationSites = {"mail.example.com"};
    managers->add(mail);
    FrontApplication firefox;
    firefox.name = "Firefox";
    firefox.url = QString("https://mail.example.com/inbox/secret");
    context.front = firefox;
    testsupport::LogCapture log(QtInfoMsg);
    ASSERT_TRUE(recordThenStop());
    ASSERT_TRUE(settle(S::Complete));
    testsupport::spin(std::chrono::milliseconds(30));
    // The mode was activated, so the address was really read and compared; only then does its
    // absence from the log say something.
    EXPECT_EQ(managers->modes.activeModeKey(), "mail");
    EXPECT_FALSE(log.contains("mail.example.com")) << log.lines.join('\n').toStdString();
    EXPECT_FALSE(log.contains("hello world")) << log.lines.join('\n').toStdString();
}

TEST_F(DictationScenario, UploadRightAfterLaunchWaitsForTheKeychain)
{
    managers->useVoiceModel(managers->addUploadModel("custom-upload", "My upload", QString("sk-from-keychain")));
    // As at launch: the stored models are read again and the keychain answers late.
    managers->keychain.readDelayMs = 50;
    managers->models.loadCustomModels();
    // Checks the starting point: the reloaded model has no key yet, so the dictation begins before
    // the keychain has answered.
    ASSERT_TRUE(managers->models.voiceModel("custom-upload")->APIKey.value_or("").isEmpty());
    ASSERT_TRUE(recordThenStop());
    ASSERT_TRUE(settle(S::Complete));
    EXPECT_EQ(cloud.uploads, 1);
    // The key came from the late answer: the upload waited for it and did not go out with the
    // empty one.
    EXPECT_EQ(cloud.lastKey, "sk-from-keychain");
    EXPECT_EQ(insertion.pasted, QStringList{"from upload"});

    // No key stored at all: a clear error, and no request with an empty key.
    managers->keychain.readDelayMs = 0;
    // Same id, now without a key. An absent key has to end the wait with an error, where a late
    // one only prolongs it.
    managers->addUploadModel("custom-upload", "My upload", std::nullopt);
    ASSERT_TRUE(recordThenStop());
    ASSERT_TRUE(waitFor([&] { return !alerts.isEmpty(); }));
    ASSERT_TRUE(settle(S::Ready));
    // Still the one upload from the first part; the second dictation ended in Ready without a
    // request.
    EXPECT_EQ(cloud.uploads, 1);
    EXPECT_EQ(alertMessages, QStringList{"No API key is stored for the voice model My upload"});
}

TEST_F(DictationScenario, RecognisedSpeakerProfilesKeepTheirNames)
{
    auto fake = std::make_shared<FakeDiarizer>();
    // The first turn has a bare number, the second a profile's name. " hi" at 0.1 to 0.3 falls
    // into the first turn and " there" at 0.6 to 0.9 into the second.
    fake->turns = {{0.0f, 0.5f, "1"}, {0.5f, 1.0f, "Ann"}};
    diarizer = fake;
    managers->edit([&](Mode& m) { m.diarize = true; });
    recognizer.result
        = Transcript{" hi there", {Segment{" hi", 0.1f, 0.3f, {}, {}}, Segment{" there", 0.6f, 0.9f, {}, {}}}};
    ASSERT_TRUE(recordThenStop());
    ASSERT_TRUE(settle(S::Complete));
    const auto& meta = delegate->whisperState()->activeRecordingMetadata();
    ASSERT_TRUE(meta);
    ASSERT_EQ(meta->segments.size(), 2);
    EXPECT_EQ(meta->segments[0].speaker, 1);
    EXPECT_EQ(meta->segments[1].speaker, 2);
    // Segments refer to speakers by number; only the named one gets an entry, linking "Ann" to
    // speaker 2.
    EXPECT_EQ(meta->speakers, (QList<RecordingSpeaker>{{"Ann", 2}}));
    // The metadata in memory is ready before meta.json, so the file is opened only after the save
    // was announced.
    ASSERT_TRUE(waitFor([&] { return saved == 1; }));
    QFile file(metaPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("\"Ann\""));
}

TEST_F(DictationScenario, LiveModesWithoutALiveSocketRunTheSpeakerStream)
{
    auto fake = std::make_shared<FakeDiarizer>();
    diarizer = fake;
    const auto& lines = speakerLines;
    // Set before the recording starts, so that the loop looks for new samples every 20 ms and the
    // short waits below span several rounds.
    delegate->whisperState()->liveSpeakers().intervalMs = 20;
    managers->edit([&](Mode& m) { m.realtimeOutput = true; }); // on the local model
    // The microphone starts empty, so the first samples handed on are those the test adds.
    recorder.mic.clear();
    delegate->toggleRecording();
    ASSERT_TRUE(settle(S::Recording));
    ASSERT_TRUE(waitFor([&] { return fake->streamsMade == 1; }));
    recorder.mic.assign(16000, 0.1f); // one second arrives
    ASSERT_TRUE(waitFor([&] { return fake->live->calls >= 1; }));
    // About three intervals pass without new audio; the loop must not hand over the same second
    // again.
    testsupport::spin(std::chrono::milliseconds(60));
    EXPECT_EQ(fake->live->calls.load(), 1) << "only new samples are handed on";
    // The buffer grows from 16000 to 24000 samples, so the second call gets just the 8000 new
    // ones.
    recorder.mic.resize(24000, 0.2f);
    ASSERT_TRUE(waitFor([&] { return fake->live->calls >= 2; }));
    EXPECT_EQ(fake->live->sizes, (std::vector<size_t>{16000, 8000}));
    ASSERT_TRUE(waitFor([&] { return lines->lines.size() == 2; }));
    EXPECT_EQ(lines->lines, (QStringList{"Speaker 1 spoke from 0.0 to 1.0", "Speaker 1 spoke from 0.0 to 1.0"}));
    delegate->toggleRecording();
    ASSERT_TRUE(settle(S::Complete));
    // More audio after the end: a loop still running would pick it up within these four intervals
    // and make a third call.
    recorder.mic.resize(32000, 0.2f);
    testsupport::spin(std::chrono::milliseconds(80));
    EXPECT_EQ(fake->live->calls.load(), 2) << "the loop ends with the recording";

    // A mode without live output starts no stream.
    managers->edit([&](Mode& m) { m.realtimeOutput = false; });
    delegate->toggleRecording();
    ASSERT_TRUE(settle(S::Recording));
    testsupport::spin(std::chrono::milliseconds(60));
    // The count is still the one from the first part, so this recording made no stream.
    EXPECT_EQ(fake->streamsMade, 1);
}

TEST_F(DictationScenario, LiveFinalsArePublishedAsChunks)
{
    managers->edit([&](Mode& m) {
        m.voiceModelID = Model::deepgramNova2().id;
        m.realtimeOutput = true;
    });
    delegate->toggleRecording();
    ASSERT_TRUE(settle(S::Recording));
    ASSERT_TRUE(waitFor([&] { return micSocket.connects == 1; }));
    micSocket.final("Hello");
    micSocket.final("there.");
    // Read with no wait in between: a final is published as it arrives, as its own entry and not
    // joined to the one before.
    EXPECT_EQ(delegate->whisperState()->realtimeText(), (QStringList{"Hello", "there."}));
    delegate->cancelRecording();
    ASSERT_TRUE(settle(S::Ready));
    // Cancelling leads to Ready, not Complete, and takes the live text with it, so the next
    // dictation starts with an empty list.
    EXPECT_TRUE(delegate->whisperState()->realtimeText().isEmpty());
}

// The same start and stop must serve each engine, with only the mode changed between cases. The
// two Deepgram cases share a model and differ in the live flag alone, which chooses between batch
// request and socket.
TEST_F(DictationScenario, EveryEngineThroughTheOneRoad)
{
    struct Case {
        const char* name;
        Model model;
        bool live;
        QString pasted;
    };
    const Model upload = managers->addUploadModel("custom-upload", "Upload", QString("sk-test"));
    const Case cases[] = {
        {"local whisper", Model::tiny(), false, "hello world"},
        {"upload", upload, false, "from upload"},
        {"Deepgram batch", Model::deepgramNova2(), false, "from deepgram"},
        {"Deepgram live", Model::deepgramNova2(), true, "Live words."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        managers->edit([&](Mode& m) {
            m.voiceModelID = c.model.id;
            m.realtimeOutput = c.live;
        });
        insertion.pasted.clear();
        // The connect count runs on over the cases, so a live case waits for one more than it
        // found.
        const int connects = micSocket.connects;
        delegate->toggleRecording();
        ASSERT_TRUE(settle(S::Recording));
        if (c.live) {
            ASSERT_TRUE(waitFor([&] { return micSocket.connects == connects + 1; }));
            micSocket.finalsOnClose = {"Live words."};
        }
        delegate->toggleRecording();
        ASSERT_TRUE(settle(S::Complete));
        testsupport::spin(std::chrono::milliseconds(20));
        EXPECT_EQ(insertion.pasted, QStringList{c.pasted});
    }
    EXPECT_EQ(cloud.lastModel, "nova-2"); // Deepgram's name for the model
    // One batch and one upload over all four cases: the live dictation sent no batch request as
    // well, and the local one used no cloud engine.
    EXPECT_EQ(cloud.batches, 1);
    EXPECT_EQ(cloud.uploads, 1);
}
