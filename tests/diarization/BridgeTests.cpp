/*
 * Tests the C++ bridge to the diarization library with real models and generated voices, and in
 * places the library's C functions directly. Options are built by a factory, adjusted, and handed
 * to a Loftdiarize or a SileroVAD, which turns samples into labelled segments or speech regions.
 * Failures come back in different ways: constructors throw, factories return null, and calls leave
 * their reason in lastError. The later tests follow the library's messages into the logging
 * categories and the speaker profiles into the application folder, so they depend on process-wide
 * logging and settings that must be put back.
 */
#include "DiarizationFixtures.h"
#include "LibraryLog.h"

#include "diarization/Loftdiarize.h"
#include "diarization/SileroVAD.h"
#include "audio/WavFile.h"
#include "support/FakeSystemLog.h"
#include "settings/AppFolders.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

using namespace diarizationtest;

TEST(Bridge, ExtractSpeechTable)
{
    auto vad = SileroVAD::create(QString::fromStdString(sileroModel()), 32, 1000, 300, 16000, 0.36f);
    ASSERT_NE(vad, nullptr);
    // Each sample holds its own index, so a value in the result tells which position it was copied
    // from.
    std::vector<float> samples(100000);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = float(i);
    // The padding of 200 ms is 3200 samples at 16000 Hz. The start, 100 - 3200, is held at 0 and
    // the end becomes 5000 + 3200 = 8200, which is exclusive, so the last value is 8199.
    const auto first = vad->extractSpeech(samples, {{100, 5000}}, 200);
    ASSERT_EQ(first.size(), 8200u);
    EXPECT_EQ(first.front(), 0.0f);
    EXPECT_EQ(first.back(), 8199.0f);
    // Here the end is cut at the 100000 samples there are, and the start is 99000 - 3200 = 95800,
    // which leaves 4200 samples.
    const auto atEnd = vad->extractSpeech(samples, {{99000, 100000}}, 200);
    EXPECT_EQ(atEnd.back(), 99999.0f);
    EXPECT_EQ(atEnd.size(), 100000u - 95800u);
    EXPECT_TRUE(vad->extractSpeech(samples, {}, 200).empty());
    // Overlapping widened regions are appended twice in their overlap.
    EXPECT_EQ(vad->extractSpeech(samples, {{10000, 11000}, {12000, 13000}}, 200).size(), 2u * 7400u);
    // The padding follows the sample rate it was given.
    vad->setSampleRate(8000);
    // At 8000 Hz the same 200 ms are 1600 samples on each side.
    EXPECT_EQ(vad->extractSpeech(samples, {{10000, 11000}}, 200).size(), 1000u + 2u * 1600u);
}

TEST(Bridge, SilenceDetectorTrimsSpeech)
{
    auto vad = SileroVAD::create(QString::fromStdString(sileroModel()), 32, 1000, 300, 16000, 0.36f);
    ASSERT_NE(vad, nullptr);
    const auto samples = readWavSamples(QString::fromStdString(dataPath("speech_dialogue.wav")));
    const auto regions = vad->speechTimestamps(samples);
    ASSERT_TRUE(regions.has_value());
    ASSERT_FALSE(regions->empty());
    const auto trimmed = vad->extractSpeech(samples, *regions, 200);
    EXPECT_GT(trimmed.size(), samples.size() / 2);
    // The result can be longer than the recording, because padded neighbours may overlap and are
    // not merged; 6400 is the padding of both sides of one region at 16000 Hz.
    EXPECT_LE(trimmed.size(), samples.size() + regions->size() * 6400);

    // A model that cannot be loaded gives a null pointer and a critical message, not an exception,
    // so callers have to check the pointer.
    testsupport::LogCapture log(QtCriticalMsg);
    EXPECT_EQ(SileroVAD::create(QStringLiteral("/no/such/model.onnx"), 32, 1000, 300, 16000), nullptr);
    EXPECT_TRUE(log.contains("An error occurred while initializing Loftdiarize for VAD"));
}

// Every one of the seventeen values of the start-up diarizer and of the silence detector.
TEST(Bridge, StartupAndSilenceDetectorConfigurationsHoldEveryValue)
{
    // The rows below fill this by position, so a member added or moved here needs the same change
    // in both rows.
    struct Expected {
        const char* vad;
        const char* seg;
        const char* emb;
        int windowMs;
        float threshold;
        int minSilenceMs, minSpeechMs, batch;
        float window, overlap;
        const char* clustering;
        const char* profiles;
        int rate;
        const char* vadOrSeg;
        float tolerance;
        int hits;
        float minSegment;
    };
    const LoftdiarizeOptions startup
        = LoftdiarizeOptions::startupConfig(QStringLiteral("/m/vad"), QStringLiteral("/m/seg"),
                                            QStringLiteral("/m/emb"), QStringLiteral("/home/u/sayloft"));
    const LoftdiarizeOptions silence
        = LoftdiarizeOptions::silenceDetectorConfig(QStringLiteral("/m/vad"), 32, 1000, 300, 0.36f);
    // The rows point at the options instead of copying them; the address also tells further down
    // which configuration a failure belongs to.
    const std::pair<const LoftdiarizeOptions*, Expected> cases[] = {
        {&startup,
         {"/m/vad", "/m/seg", "/m/emb", 32, 0.5f, 1000, 250, 8, 1.0f, 0.5f, "NMESC", "/home/u/sayloft/speakers", 16000,
          "VAD", 0.5f, 5, 0.25f}},
        {&silence,
         {"/m/vad", "", "", 32, 0.36f, 1000, 300, 96, 1.5f, 0.75f, "NMESC", "", 16000, "VAD", 0.5f, 5, 0.25f}},
    };
    for (const auto& [options, e] : cases) {
        const LoftdiarizeConfig* c = options->config();
        const std::string which = options == &startup ? "start-up" : "silence detector";
        EXPECT_STREQ(c->vad_model_path, e.vad) << which;
        EXPECT_STREQ(c->segmentation_model_path, e.seg) << which;
        EXPECT_STREQ(c->embedding_model_path, e.emb) << which;
        EXPECT_EQ(c->vad_window_size_ms, e.windowMs) << which;
        EXPECT_FLOAT_EQ(c->vad_threshold, e.threshold) << which;
        EXPECT_EQ(c->vad_min_silence_duration_ms, e.minSilenceMs) << which;
        EXPECT_EQ(c->vad_min_speech_duration_ms, e.minSpeechMs) << which;
        EXPECT_EQ(c->embedding_batch_size, e.batch) << which;
        EXPECT_FLOAT_EQ(c->embedding_window_length, e.window) << which;
        EXPECT_FLOAT_EQ(c->embedding_overlap_period, e.overlap) << which;
        EXPECT_STREQ(c->clustering_type, e.clustering) << which;
        EXPECT_STREQ(c->speaker_profiles_dir, e.profiles) << which;
        EXPECT_EQ(c->sample_rate, e.rate) << which;
        EXPECT_STREQ(c->vad_or_seg, e.vadOrSeg) << which;
        EXPECT_FLOAT_EQ(c->silence_tolerance, e.tolerance) << which;
        EXPECT_EQ(c->min_speaker_profile_hits, e.hits) << which;
        EXPECT_FLOAT_EQ(c->min_segment_length, e.minSegment) << which;
    }
}

TEST(Bridge, ConfigurationsStartFromTheLibraryDefaults)
{
    const LoftdiarizeOptions silence
        = LoftdiarizeOptions::silenceDetectorConfig(QStringLiteral("/m/vad.onnx"), 32, 1000, 300, 0.36f);
    const LoftdiarizeConfig* c = silence.config();
    EXPECT_EQ(c->vad_min_silence_duration_ms, 1000);
    EXPECT_EQ(c->vad_min_speech_duration_ms, 300);
    EXPECT_FLOAT_EQ(c->vad_threshold, 0.36f);
    EXPECT_STREQ(c->vad_model_path, "/m/vad.onnx");
    EXPECT_STREQ(c->embedding_model_path, "");
    EXPECT_STREQ(c->vad_or_seg, "VAD");
    const LoftdiarizeConfig defaults = loftdiarize_default_config();
    EXPECT_EQ(defaults.sample_rate, 16000);
    EXPECT_STREQ(defaults.clustering_type, "NMESC");
    // The library itself starts in SEG mode; the VAD read from the silence detector's options
    // above is therefore the factory's choice, not a default that came through.
    EXPECT_STREQ(defaults.vad_or_seg, "SEG");

    const LoftdiarizeOptions startup
        = LoftdiarizeOptions::startupConfig(QStringLiteral("/m/vad"), QStringLiteral("/m/seg"),
                                            QStringLiteral("/m/emb"), QStringLiteral("/home/u/sayloft"));
    // The factory is given the application folder and appends speakers to it; callers do not pass
    // the profiles folder itself.
    EXPECT_EQ(startup.speakerProfilesDir(), QStringLiteral("/home/u/sayloft/speakers"));
    EXPECT_EQ(startup.values.embedding_batch_size, 8);
    EXPECT_EQ(startup.values.embedding_window_length, 1.0f);
    const LoftdiarizeOptions copy = startup; // a copy points at its own strings
    EXPECT_STREQ(copy.config()->segmentation_model_path, "/m/seg");

    LoftdiarizeOptions broken = silence;
    // NaN compares false with every bound, so a check that only asks whether the threshold is too
    // low or too high would let it through. It has to be refused as an invalid configuration.
    broken.values.vad_threshold = std::nanf("");
    try {
        Loftdiarize diarizer(broken);
        // Reached only when the constructor did not throw; FAIL ends the test there.
        FAIL();
    } catch (const LoftdiarizeError& e) {
        EXPECT_EQ(e.kind(), LoftdiarizeError::Kind::invalidConfig);
    }
    try {
        // These values are all in range and only the model file is missing, so the error is of the
        // other kind, creationFailed, and carries a text.
        Loftdiarize diarizer(
            LoftdiarizeOptions::silenceDetectorConfig(QStringLiteral("/no/model"), 32, 1000, 300, 0.36f));
        FAIL();
    } catch (const LoftdiarizeError& e) {
        EXPECT_EQ(e.kind(), LoftdiarizeError::Kind::creationFailed);
        EXPECT_FALSE(QString::fromUtf8(e.what()).isEmpty());
    }
}

TEST(Bridge, DiarizeAndItsFailures)
{
    SeededRun seeded(6);
    testsupport::TempFolder app;
    LoftdiarizeOptions config = LoftdiarizeOptions::startupConfig(QString::fromStdString(sileroModel()),
                                                                  QString::fromStdString(segmentationModel()),
                                                                  QString::fromStdString(embeddingModel()), app.path());
    // The start-up options choose VAD, so the mode has to be changed before the diarizer is built
    // from them. The check on detectSpeech below relies on it, as no VAD model is loaded in this
    // mode.
    config.setVadOrSeg(QStringLiteral("SEG"));
    Loftdiarize diarizer(config);
    testing::internal::CaptureStdout();
    // No samples give no segments and no exception.
    EXPECT_TRUE(diarizer.diarize({}).empty());
    const auto segments = diarizer.diarize(concat({silence(0.5f), voice(170.0f, 4.0f), silence(0.5f)}));
    testing::internal::GetCapturedStdout();
    ASSERT_FALSE(segments.empty());
    // A speaker without a saved name is labelled with a number written as text, beginning at 1.
    EXPECT_EQ(segments.front().speaker, QStringLiteral("1"));

    // detectSpeech in SEG mode fails: nothing, and the reason is kept.
    EXPECT_FALSE(diarizer.detectSpeech({0.1f, 0.2f}).has_value());
    EXPECT_TRUE(diarizer.lastError().contains(QStringLiteral("VAD model not loaded")));
}

TEST(Bridge, NormaliseAndNumberSpeakers)
{
    // Silence has a peak of zero and comes back unchanged, so nothing is divided by zero.
    EXPECT_EQ(Loftdiarize::normalizeAudio({0.0f, 0.0f}), (std::vector<float>{0.0f, 0.0f}));
    // Samples are scaled until the peak is 1: here 0.5 is the peak, so both values are doubled and
    // the sign is kept.
    EXPECT_EQ(Loftdiarize::normalizeAudio({0.5f, -0.25f}), (std::vector<float>{1.0f, -0.5f}));
    EXPECT_TRUE(Loftdiarize::normalizeAudio({}).empty());

    // Labels that are numbers keep them, and names are numbered after the highest one, in order of
    // appearance. With 1 and 3 taken, Ann gets 4 both times and Bob gets 5; the gap at 2 is not
    // filled.
    const SpeakerNumbering numbering = numberSpeakers({{0, 1, QStringLiteral("1")},
                                                       {1, 2, QStringLiteral("Ann")},
                                                       {2, 3, QStringLiteral("3")},
                                                       {3, 4, QStringLiteral("Ann")},
                                                       {4, 5, QStringLiteral("Bob")}});
    EXPECT_EQ(numbering.numbers, (std::vector<int>{1, 4, 3, 4, 5}));
    ASSERT_EQ(numbering.namedSpeakers.size(), 2u);
    EXPECT_EQ(numbering.namedSpeakers[0], (std::pair<QString, int>{QStringLiteral("Ann"), 4}));
    // A missing label from the library becomes a word that can be shown instead of a null string.
    EXPECT_EQ(labelText(nullptr), QStringLiteral("Unknown"));
}

TEST(Bridge, LiveDiarizationReturnsTheWholeTimeLine)
{
    SeededRun seeded(9);
    testsupport::TempFolder app;
    LoftdiarizeOptions config = LoftdiarizeOptions::startupConfig(QString::fromStdString(sileroModel()),
                                                                  QString::fromStdString(segmentationModel()),
                                                                  QString::fromStdString(embeddingModel()), app.path());
    Loftdiarize diarizer(config);
    auto stream = diarizer.makeStreamingDiarizer(8, 5.0f, 0.5f);
    ASSERT_NE(stream, nullptr);
    testing::internal::CaptureStdout();
    // Each of the two calls passes ten seconds of one voice, 140 Hz first and then 500 Hz, with a
    // short pause inside.
    const auto first = stream->process(concat({voice(140.0f, 4.0f), silence(0.5f), voice(140.0f, 5.5f)}));
    const auto second
        = stream->process(concat({voice(500.0f, 4.0f, 0.3f, 4), silence(0.5f), voice(500.0f, 5.5f, 0.3f, 5)}));
    testing::internal::GetCapturedStdout();
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    // The second result begins where the first did and reaches further, so a caller must replace
    // its earlier segments with it, not append to them. The small margin allows for rounding of
    // the float times.
    EXPECT_LE(second.front().start, first.front().start + 1e-3f);
    EXPECT_GT(second.back().end, first.back().end);
    // A zero in the second argument is refused with a null pointer, not an exception.
    EXPECT_EQ(diarizer.makeStreamingDiarizer(8, 0.0f, 0.5f), nullptr);
}

namespace {

// Every message of the sayloft categories while alive.
class CategoryCapture {
public:
    CategoryCapture()
    {
        Logging::install();
        // The sink holds this object's address, so a capture must stay where it was made and must
        // not be copied or moved.
        Logging::setSink([this](const Logging::Message& m) { messages.push_back(m); });
    }
    // Without this the next message logged would be written into a destroyed vector.
    ~CategoryCapture() { Logging::setSink({}); }
    // Gives the first message that contains the text, or null. The pointer leads into the vector,
    // so it is good only until another message arrives.
    const Logging::Message* find(const QString& text) const
    {
        for (const Logging::Message& m : messages)
            if (m.text.contains(text))
                return &m;
        return nullptr;
    }
    std::vector<Logging::Message> messages;
};

} // namespace

TEST(LibraryLog, MessagesGoToTheCallbackAndNeverToStandardOutput)
{
    SeededRun seeded(6);
    int32_t count = -1;
    {
        // The callback is in place only while this object lives; the second half of the test needs
        // it gone, hence the block.
        loftdiarizetest::LibraryLog log;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        loftdiarize_free(loftdiarize_wav_read("/no/such/file.wav", &count));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        // One failure gives two messages: an error without the path, and a debug line that adds
        // it. That keeps file names out of anything above debug level.
        ASSERT_EQ(log.lines.size(), 2u);
        EXPECT_EQ(log.lines[0].level, LOFTDIARIZE_LOG_ERROR);
        EXPECT_EQ(log.lines[0].text, "Failed to open WAV file.");
        EXPECT_EQ(log.lines[1].level, LOFTDIARIZE_LOG_DEBUG);
        EXPECT_EQ(log.lines[1].text, "Failed to open WAV file: /no/such/file.wav");
    }

    // Without a callback a message is one line on standard error, its level's word first;
    // debug lines are left out.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    loftdiarize_free(loftdiarize_wav_read("/no/such/file.wav", &count));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error: Failed to open WAV file.\n");

    // A warning: a diarization whose profiles folder is not set.
    LoftdiarizeOptions config = LoftdiarizeOptions::startupConfig(QString::fromStdString(sileroModel()),
                                                                  QString::fromStdString(segmentationModel()),
                                                                  QString::fromStdString(embeddingModel()), {});
    config.setVadOrSeg(QStringLiteral("SEG"));
    // The start-up factory has filled in a profiles folder, so it is cleared again to bring about
    // the warning.
    config.setSpeakerProfilesDir({});
    // Made through the C functions with no callback set, so the library writes its warnings to
    // standard error itself.
    LoftdiarizeHandle* handle = loftdiarize_create_with_config(config.config());
    ASSERT_NE(handle, nullptr) << loftdiarize_last_error();
    const auto samples = concat({silence(0.5f), voice(170.0f, 2.0f), silence(0.5f)});
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    loftdiarize_free_stamps(loftdiarize_diarize(handle, samples.data(), int32_t(samples.size()), &count), count);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    const std::string warnings = testing::internal::GetCapturedStderr();
    // Two seconds of voice yield fewer than the six embeddings that clustering asks for here, so
    // the library assumes one speaker and says so.
    EXPECT_NE(warnings.find("WARNING: Skipping clustering, assuming single speaker, not enough embeddings extracted. "
                            "embs < 6.\n"),
              std::string::npos)
        << warnings;
    EXPECT_NE(warnings.find("WARNING: Specified speaker profile directory does not exist"), std::string::npos)
        << warnings;
    // A handle from the C interface has no owner that frees it, unlike a Loftdiarize object.
    loftdiarize_destroy(handle);
}

// The library's messages reach the diarization category at their levels. A speaker's name
// (a profile's file name) is on debug lines only, which never reach the system log.
TEST(LibraryLog, TheBridgeRoutesTheLibrarysMessagesToTheDiarizationCategory)
{
    SeededRun seeded(6);
    testsupport::TempFolder app;
    const QString profiles = speakerProfilesFolder(app.path());
    ASSERT_TRUE(QDir().mkpath(profiles));
    // The file name carries a person's name, so a search for "Ann" in the system log at the end
    // shows whether it got out.
    const QString broken = QDir(profiles).filePath(QStringLiteral("Ann Lee.speaker"));
    {
        // The block closes the file, which flushes the five bytes before the diarizer looks at
        // them; they are too few to be a usable profile.
        QFile file(broken);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("short");
    }
    LoftdiarizeOptions config = LoftdiarizeOptions::startupConfig(QString::fromStdString(sileroModel()),
                                                                  QString::fromStdString(segmentationModel()),
                                                                  QString::fromStdString(embeddingModel()), app.path());
    config.setVadOrSeg(QStringLiteral("SEG"));
    Loftdiarize diarizer(config);
    FakeSystemLog systemLog;
    // Set up after the diarizer was built, and still it sees the skipped profile: the profiles are
    // read during diarize, not on construction.
    CategoryCapture log;
    const Logging::LogLevel level = Logging::logLevel();
    // The line with the path is a debug line and would be filtered out at a higher level. The old
    // level is put back before the first assertion that can end the test, so a failure does not
    // leave debug on for later tests.
    Logging::setLogLevel(Logging::LogLevel::debug);
    testing::internal::CaptureStdout();
    const auto segments = diarizer.diarize(concat({silence(0.5f), voice(170.0f, 4.0f), silence(0.5f)}));
    const std::string out = testing::internal::GetCapturedStdout();
    Logging::setLogLevel(level);
    ASSERT_FALSE(segments.empty());
    EXPECT_EQ(out, "");

    const Logging::Message* skipped = log.find(QStringLiteral("Skipping a speaker profile that cannot be used"));
    ASSERT_NE(skipped, nullptr);
    EXPECT_EQ(skipped->category, QStringLiteral("sayloft.diarization"));
    EXPECT_EQ(skipped->type, QtWarningMsg);
    // The text searched for is also the beginning of the debug line, so the whole text is compared
    // to show that the warning itself has no path in it.
    EXPECT_EQ(skipped->text, QStringLiteral("Skipping a speaker profile that cannot be used"));
    const Logging::Message* path
        = log.find(QStringLiteral("Skipping a speaker profile that cannot be used: ") + broken);
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(path->type, QtDebugMsg);
    // The system log does get the warning, which shows that the search for the name below runs
    // over a log that is not empty.
    EXPECT_TRUE(systemLog.received(QStringLiteral("Skipping a speaker profile that cannot be used")));
    for (const FakeSystemLog::Line& line : systemLog.lines())
        EXPECT_FALSE(line.text.contains(QStringLiteral("Ann"))) << line.text.toStdString();
}

// Before the user names a speaker there is no profile: a dictation's diarization, offline
// and live, finds an empty speakers folder, which is no fault to warn of.
TEST(LibraryLog, NoSavedSpeakerIsNoMissingFolder)
{
    SeededRun seeded(6);
    testsupport::TempFolder app;
    const QString profiles = speakerProfilesFolder(app.path());
    ASSERT_FALSE(QFileInfo::exists(profiles));
    LoftdiarizeOptions config = LoftdiarizeOptions::startupConfig(QString::fromStdString(sileroModel()),
                                                                  QString::fromStdString(segmentationModel()),
                                                                  QString::fromStdString(embeddingModel()), app.path());
    config.setVadOrSeg(QStringLiteral("SEG"));
    Loftdiarize diarizer(config);
    const auto speech = concat({silence(0.5f), voice(170.0f, 4.0f), silence(0.5f), voice(170.0f, 5.5f)});
    for (const char* run : {"offline", "live"}) {
        SCOPED_TRACE(run);
        // The folder is removed before each run, so the live run cannot profit from one the
        // offline run made. That it exists again after the run shows that the run creates it.
        ASSERT_TRUE(QDir(profiles).removeRecursively());
        CategoryCapture log;
        std::vector<LabeledSegment> segments;
        if (std::string(run) == "offline") {
            segments = diarizer.diarize(speech);
        } else {
            auto stream = diarizer.makeStreamingDiarizer(8, 5.0f, 0.5f);
            ASSERT_NE(stream, nullptr);
            segments = stream->process(speech);
        }
        ASSERT_FALSE(segments.empty());
        EXPECT_TRUE(QFileInfo(profiles).isDir());
        // Part of the warning the library gives when its profiles folder does not exist.
        const Logging::Message* missing = log.find(QStringLiteral("speaker profile directory"));
        // The text after << is evaluated only when the check fails, and then the pointer is not
        // null.
        EXPECT_EQ(missing, nullptr) << missing->text.toStdString();
        for (const Logging::Message& m : log.messages)
            EXPECT_NE(m.type, QtCriticalMsg) << m.text.toStdString();
    }
}

// After "Move sayloft folder" the profiles are saved to and read from the speakers folder of
// the folder's new place, as the settings, modes and history are.
TEST(Bridge, SpeakerProfilesFollowTheAppFolderWhenItMoves)
{
    SeededRun seeded(2);
    testsupport::resetUserDefaults();
    // The first folder becomes the stored location of the application folder; the second is only a
    // place to move to.
    testsupport::TempFolder location(true), destination;
    // Without an existing application folder the move would fail for want of data.
    ASSERT_TRUE(QDir().mkpath(speakerProfilesFolder(appFolderPath())));
    const QString oldFolder = appFolderPath();
    LoftdiarizeOptions config = LoftdiarizeOptions::startupConfig(QString::fromStdString(sileroModel()),
                                                                  QString::fromStdString(segmentationModel()),
                                                                  QString::fromStdString(embeddingModel()), oldFolder);
    config.setVadOrSeg(QStringLiteral("SEG"));
    Loftdiarize diarizer(config);
    const auto samples
        = concat({silence(0.5f), voice(120.0f, 6.0f), silence(0.5f), voice(900.0f, 6.0f, 0.3f, 2), silence(0.5f)});
    const auto first = diarizer.diarize(samples);
    ASSERT_FALSE(first.empty());

    // The diarizer stays alive across the move and was configured with the old path, so it has to
    // pick up the new folder without being rebuilt.
    const AppFolderMove move = moveAppFolder(destination.path());
    ASSERT_EQ(move.outcome, AppFolderMove::Outcome::moved) << move.message.toStdString();
    // No profile is saved yet, so the label is a number and toInt can read it. It comes from the
    // run before the move, whose speakers must still be known to the diarizer.
    ASSERT_TRUE(diarizer.saveSpeaker(first.front().speaker.toInt(), QStringLiteral("Ann")))
        << diarizer.lastError().toStdString();
    EXPECT_TRUE(QFileInfo::exists(QDir(destination.path()).filePath(QStringLiteral("sayloft/speakers/Ann.speaker"))));
    // Saving must not bring the old folder back.
    EXPECT_FALSE(QFileInfo::exists(oldFolder));

    const auto second = diarizer.diarize(samples);
    ASSERT_FALSE(second.empty());
    // The same recording now gives the saved name instead of a number, so the profile was read
    // from the new place.
    EXPECT_EQ(second.front().speaker, QStringLiteral("Ann"));
    // The setting now names a temporary folder of this test, which later tests must not find.
    testsupport::resetUserDefaults();
}

TEST(Bridge, ChangingTheProfilesFolderNeedsAHandleAndAFolder)
{
    // This C function returns 1 on success and 0 on failure, and the reason, prefixed with the
    // function's name, is then read from loftdiarize_last_error.
    EXPECT_EQ(loftdiarize_set_speaker_profiles_dir(nullptr, "/tmp"), 0);
    EXPECT_STREQ(loftdiarize_last_error(), "loftdiarize_set_speaker_profiles_dir: no diarizer handle");
    Loftdiarize diarizer(
        LoftdiarizeOptions::silenceDetectorConfig(QString::fromStdString(sileroModel()), 32, 1000, 300, 0.36f));
    EXPECT_EQ(loftdiarize_set_speaker_profiles_dir(diarizer.handle(), nullptr), 0);
    EXPECT_STREQ(loftdiarize_last_error(), "loftdiarize_set_speaker_profiles_dir: no dir given");
    EXPECT_EQ(loftdiarize_set_speaker_profiles_dir(diarizer.handle(), ""), 1);
}
