/*
 * Drives the C functions of loftdiarize as a caller would: make a handle from JSON text or a
 * LoftdiarizeConfig, pass it samples, check the returned array and its count, then free the array
 * and destroy the handle. configJson supplies the JSON, and lastError fetches the reason after a
 * refusal. A null pointer or a 0 marks failure, whereas an empty result is a non-null pointer with
 * count 0.
 */
#include "DiarizationFixtures.h"

#include "loftdiarize/loftdiarize.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>

using namespace diarizationtest;

namespace {
// Callers vary three things: mode fills VAD_OR_SEG, profiles the speaker folder, and vad the voice
// model path, which one case points at a missing file. Other bad settings are made by editing the
// returned text.
std::string configJson(const std::string& mode, const std::string& profiles = "",
                       const std::string& vad = sileroModel())
{
    return nlohmann::json{{"VAD_MODEL_PATH", vad},
                          {"SEGMENTATION_MODEL_PATH", segmentationModel()},
                          {"EMBEDDING_MODEL_PATH", embeddingModel()},
                          {"VAD_WINDOW_SIZE_MS", 32},
                          {"VAD_THRESHOLD", 0.5},
                          {"VAD_MIN_SILENCE_DURATION_MS", 1000},
                          {"VAD_MIN_SPEECH_DURATION_MS", 250},
                          {"EMBEDDING_BATCH_SIZE", 8},
                          {"EMBEDDING_WINDOW_LENGTH", 1.0},
                          {"EMBEDDING_OVERLAP_PERIOD", 0.5},
                          {"CLUSTERING_TYPE", "NMESC"},
                          {"SPEAKER_PROFILES_DIR", profiles},
                          {"SAMPLE_RATE", 16000},
                          {"VAD_OR_SEG", mode},
                          {"SILENCE_TOLERANCE", 0.5},
                          {"MIN_SPEAKER_PROFILE_HITS", 5},
                          {"MIN_SEGMENT_LENGTH", 0.25}}
        .dump();
}

std::string lastError()
{
    return loftdiarize_last_error();
}

// Swallows stdout and stderr for its lifetime and throws the captured text away. GoogleTest
// permits one capture per stream at a time, so two Quiet objects must not overlap. The destructor
// also ends the capture when an ASSERT leaves the test early.
struct Quiet {
    Quiet()
    {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
    }
    ~Quiet()
    {
        testing::internal::GetCapturedStdout();
        testing::internal::GetCapturedStderr();
    }
};
} // namespace

TEST(Interface, CreationFailuresReturnNullWithAReason)
{
    struct Case {
        std::string config;
        std::string message;
    };
    std::string missingKey = configJson("VAD");
    // The quoted key is 12 characters long and so is its substitute. The JSON stays valid and only
    // the lookup of VAD_OR_SEG finds nothing, hence the complaint about null.
    missingKey.replace(missingKey.find("\"VAD_OR_SEG\""), 12, "\"VAD_OR_SEX\"");
    // Each message is a fragment to be found in the last error, not the full text. The KMEAN case
    // takes its offset from a second configJson("SEG") call, which yields the same text as the
    // first.
    const Case cases[] = {
        {"{not json", "parse error"},
        {missingKey, "type must be string, but is null"},
        {configJson("VAD", "", "/no/such/vad.onnx"), "loftdiarize_create"},
        {configJson("SEG").replace(configJson("SEG").find("NMESC"), 5, "KMEAN"), "Invalid clustering type"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(loftdiarize_create(c.config.c_str()), nullptr);
        EXPECT_NE(lastError().find(c.message), std::string::npos) << lastError();
    }
    EXPECT_EQ(loftdiarize_create(nullptr), nullptr);
    EXPECT_FALSE(lastError().empty());
    loftdiarize_destroy(nullptr);

    // The structure: no configuration, a missing string.
    EXPECT_EQ(loftdiarize_create_with_config(nullptr), nullptr);
    EXPECT_NE(lastError().find("no configuration given"), std::string::npos) << lastError();
    LoftdiarizeConfig noPath = loftdiarize_default_config();
    noPath.vad_model_path = nullptr;
    EXPECT_EQ(loftdiarize_create_with_config(&noPath), nullptr);
    EXPECT_NE(lastError().find("no vad_model_path given"), std::string::npos) << lastError();
}

TEST(Interface, CreateWithTheDefaultConfiguration)
{
    // The structure holds a bare pointer into this string, so the string is a named variable that
    // outlives the create call.
    const std::string vad = sileroModel();
    LoftdiarizeConfig config = loftdiarize_default_config();
    config.vad_model_path = vad.c_str();
    config.vad_or_seg = "VAD";
    LoftdiarizeHandle* handle = loftdiarize_create_with_config(&config);
    ASSERT_NE(handle, nullptr) << lastError();
    int32_t count = -1;
    const std::vector<float> quiet(16000, 0.0f);
    LoftdiarizeTimestamp* regions = loftdiarize_detect_speech(handle, quiet.data(), int32_t(quiet.size()), &count);
    ASSERT_NE(regions, nullptr) << lastError();
    EXPECT_EQ(count, 0);
    loftdiarize_free(regions);
    loftdiarize_destroy(handle);
}

TEST(Interface, DetectSpeechResultsAndRefusals)
{
    LoftdiarizeHandle* vad = loftdiarize_create(configJson("VAD").c_str());
    ASSERT_NE(vad, nullptr) << lastError();
    EXPECT_EQ(lastError(), "");
    const auto speech = concat({silence(1.0f), voice(180.0f, 2.0f), silence(1.5f)});
    int32_t count = -1;
    // No samples, one sample and 2 s of silence are valid inputs without speech. data() of an
    // empty vector may be null, so a null pointer with size 0 has to pass.
    for (const std::vector<float>& samples : {std::vector<float>{}, std::vector<float>{0.5f}, silence(2.0f)}) {
        LoftdiarizeTimestamp* none = loftdiarize_detect_speech(vad, samples.data(), int32_t(samples.size()), &count);
        ASSERT_NE(none, nullptr);
        EXPECT_EQ(count, 0);
        loftdiarize_free(none);
    }
    // The 2 s of voice between 1 s and 3 s is found, in sample positions, and nothing else.
    LoftdiarizeTimestamp* regions = loftdiarize_detect_speech(vad, speech.data(), int32_t(speech.size()), &count);
    ASSERT_NE(regions, nullptr);
    ASSERT_EQ(count, 1);
    // The start may be off by 0.15 * 16000 = 2400 samples and the end by 0.25 * 16000 = 4000, so
    // an end from 44000 to 52000 passes.
    EXPECT_NEAR(regions[0].start, 16000.0f, 0.15f * 16000.0f);
    EXPECT_NEAR(regions[0].end, 48000.0f, 0.25f * 16000.0f);
    loftdiarize_free(regions);

    // count still holds 1 from the region above, so the 0 proves that a refused call resets it.
    EXPECT_EQ(loftdiarize_detect_speech(vad, speech.data(), -1, &count), nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_NE(lastError().find("negative"), std::string::npos);
    EXPECT_EQ(loftdiarize_detect_speech(vad, nullptr, 10, &count), nullptr);
    EXPECT_EQ(loftdiarize_detect_speech(nullptr, speech.data(), 10, &count), nullptr);
    loftdiarize_destroy(vad);

    LoftdiarizeHandle* seg = loftdiarize_create(configJson("SEG").c_str());
    ASSERT_NE(seg, nullptr);
    EXPECT_EQ(loftdiarize_detect_speech(seg, speech.data(), int32_t(speech.size()), &count), nullptr);
    EXPECT_NE(lastError().find("VAD model not loaded, SEG specified in loftdiarize config"), std::string::npos);
    loftdiarize_destroy(seg);

    // A mode that is neither is refused when it is used.
    LoftdiarizeHandle* neither = loftdiarize_create(configJson("BOTH").c_str());
    ASSERT_NE(neither, nullptr) << lastError();
    EXPECT_EQ(loftdiarize_diarize(neither, speech.data(), int32_t(speech.size()), &count), nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_NE(lastError().find("VAD_OR_SEG must be either VAD or SEG"), std::string::npos) << lastError();
    loftdiarize_destroy(neither);
}

TEST(Interface, DiarizeCopiesLabelsAndHandlesEmptyInput)
{
    Quiet quiet;
    SeededRun seeded(3);
    ScratchFolder profiles;
    // A corrupt and a truncated profile must not fail the diarization.
    std::ofstream(profiles.filePath("Broken.speaker"), std::ios::binary) << "garbage bytes";
    {
        // The inner block closes the stream, so the 16 bytes are written out before the handle is
        // created.
        std::ofstream f(profiles.filePath("Short.speaker"), std::ios::binary);
        const uint64_t header[2] = {1000, 64};
        f.write(reinterpret_cast<const char*>(header), 16);
    }
    LoftdiarizeHandle* handle = loftdiarize_create(configJson("SEG", profiles.path()).c_str());
    ASSERT_NE(handle, nullptr) << lastError();
    int32_t count = -1;
    for (const std::vector<float>& samples : {std::vector<float>{}, std::vector<float>{0.5f}, silence(3.0f)}) {
        LoftdiarizeLabeledStamp* none = loftdiarize_diarize(handle, samples.data(), int32_t(samples.size()), &count);
        ASSERT_NE(none, nullptr) << lastError();
        EXPECT_EQ(count, 0);
        // Stamps carry a string each, so they go back through their own function, with the count
        // that diarize gave, instead of through loftdiarize_free.
        loftdiarize_free_stamps(none, count);
    }
    // The runs so far found no speech, so there is no cluster 1 to save.
    EXPECT_EQ(loftdiarize_save_speaker(handle, 1, "Nobody"), 0);
    EXPECT_NE(lastError().find("No embeddings found for the specified cluster"), std::string::npos);

    // The voices lie at 0.5 to 4.5 s and 5.5 to 9.5 s, so no stamp may end after 9.5 s plus 1 ms
    // of rounding room.
    const auto speech = concat({silence(0.5f), voice(150.0f, 4.0f), silence(1.0f), voice(380.0f, 4.0f, 0.3f, 9)});
    LoftdiarizeLabeledStamp* stamps = loftdiarize_diarize(handle, speech.data(), int32_t(speech.size()), &count);
    ASSERT_NE(stamps, nullptr) << lastError();
    ASSERT_GT(count, 0);
    for (int32_t i = 0; i < count; ++i) {
        ASSERT_NE(stamps[i].speaker, nullptr);
        EXPECT_GE(std::stoi(stamps[i].speaker), 1);
        EXPECT_LT(stamps[i].start, stamps[i].end);
        // Stamps are in seconds, unlike the sample positions of loftdiarize_detect_speech, hence
        // the division by 16000.
        EXPECT_LE(stamps[i].end, float(speech.size()) / 16000.0f + 1e-3f);
        if (i > 0) {
            EXPECT_LE(stamps[i - 1].start, stamps[i].start);
        }
    }
    // Parse the label before the stamps are freed, because the text must not be read afterwards.
    // The save below needs only the number and what the handle kept from the diarization.
    const int32_t cluster = std::stoi(stamps[0].speaker);
    loftdiarize_free_stamps(stamps, count);
    EXPECT_EQ(loftdiarize_save_speaker(handle, cluster, "Ann"), 1);
    EXPECT_TRUE(std::filesystem::exists(profiles.filePath("Ann.speaker")));
    EXPECT_EQ(loftdiarize_save_speaker(handle, cluster, nullptr), 0);
    loftdiarize_destroy(handle);
}

TEST(Interface, WavFunctions)
{
    ScratchFolder folder;
    const std::string path = folder.filePath("a.wav");
    const float samples[] = {0.5f, -0.5f, 0.25f, 0.0f, 0.1f, 0.2f, 0.3f, 0.4f};
    EXPECT_EQ(loftdiarize_wav_write(path.c_str(), samples, 8), 1);
    int32_t count = 0;
    float* read = loftdiarize_wav_read(path.c_str(), &count);
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(count, 8);
    // 0.5 comes back as about 0.49997, too far from 0.5 for EXPECT_FLOAT_EQ.
    EXPECT_FLOAT_EQ(read[0], 16383.0f / 32768.0f); // quantised to 16 bits
    loftdiarize_free(read);

    Quiet quiet;
    EXPECT_EQ(loftdiarize_wav_write("/nonexistent-folder/a.wav", samples, 3), 0);
    EXPECT_FALSE(lastError().empty());
    EXPECT_EQ(loftdiarize_wav_write(path.c_str(), nullptr, 3), 0);
    float* missing = loftdiarize_wav_read("/nonexistent-folder/a.wav", &count);
    ASSERT_NE(missing, nullptr); // an unreadable file reads as no samples
    // count was 8 from the earlier read, so the 0 was written by this call.
    EXPECT_EQ(count, 0);
    loftdiarize_free(missing);

    LoftdiarizeHandle* handle = loftdiarize_create(configJson("VAD").c_str());
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(loftdiarize_write_wav(handle, path.c_str(), samples, 8), 1);
    float* again = loftdiarize_read_wav(handle, path.c_str(), &count);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(count, 8);
    loftdiarize_free(again);
    loftdiarize_destroy(handle);
}
