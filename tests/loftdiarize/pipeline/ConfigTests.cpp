/*
 * Checks how loadDiarizerConfig fills a DiarizerConfig from a string that is either JSON text or
 * the path of a file holding it. The tests start from one complete JSON object and alter or remove
 * single keys, then look at the converted fields or at the text of the exception.
 */
#include "DiarizationFixtures.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>

using loftdiarize::DiarizerConfig;
using loftdiarize::loadDiarizerConfig;

namespace {
// A complete configuration with deliberate oddities: a fractional 32.9 for an integer field, an
// integer 1 for a float field, a lower-case mode and an unknown key, EXTRA. Loading must accept
// them all.
nlohmann::json fullConfig()
{
    return {{"VAD_MODEL_PATH", "/m/vad.onnx"},
            {"SEGMENTATION_MODEL_PATH", ""},
            {"EMBEDDING_MODEL_PATH", "/m/emb.onnx"},
            {"VAD_WINDOW_SIZE_MS", 32.9},
            {"VAD_THRESHOLD", 1},
            {"VAD_MIN_SILENCE_DURATION_MS", 1000},
            {"VAD_MIN_SPEECH_DURATION_MS", 300},
            {"EMBEDDING_BATCH_SIZE", 8},
            {"EMBEDDING_WINDOW_LENGTH", 1.0},
            {"EMBEDDING_OVERLAP_PERIOD", 0.5},
            {"CLUSTERING_TYPE", "AHC"},
            {"SPEAKER_PROFILES_DIR", "/p"},
            {"SAMPLE_RATE", 16000},
            {"VAD_OR_SEG", "vad"},
            {"SILENCE_TOLERANCE", 0.25},
            {"MIN_SPEAKER_PROFILE_HITS", 3},
            {"MIN_SEGMENT_LENGTH", 0.5},
            {"EXTRA", true}};
}

// Returns the exception's text, or an empty string when loading succeeds. An empty string contains
// none of the expected messages, so an unexpected success also fails the check.
std::string errorOf(const std::string& source)
{
    DiarizerConfig c;
    try {
        loadDiarizerConfig(c, source);
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}
} // namespace

TEST(DiarizerConfig, ReadsTextAndConvertsNumbers)
{
    DiarizerConfig c;
    // Text after the closing brace must not make the parse fail.
    loadDiarizerConfig(c, fullConfig().dump() + " trailing text");
    EXPECT_EQ(c.VAD_MODEL_PATH, "/m/vad.onnx");
    EXPECT_EQ(c.SEGMENTATION_MODEL_PATH, "");
    EXPECT_EQ(c.VAD_WINDOW_SIZE_MS, 32); // truncated toward zero
    EXPECT_EQ(c.VAD_THRESHOLD, 1.0f);
    EXPECT_EQ(c.CLUSTERING_TYPE, "AHC");
    EXPECT_EQ(c.VAD_OR_SEG, "vad"); // not checked here
    EXPECT_EQ(c.MIN_SPEAKER_PROFILE_HITS, 3);
    EXPECT_FLOAT_EQ(c.MIN_SEGMENT_LENGTH, 0.5f);
}

TEST(DiarizerConfig, FilePathWinsWhenItHoldsJson)
{
    testsupport::TempFolder folder;
    const std::string path = folder.filePath("config.json").toStdString();
    std::ofstream(path) << fullConfig().dump();
    DiarizerConfig c;
    loadDiarizerConfig(c, path);
    EXPECT_EQ(c.EMBEDDING_MODEL_PATH, "/m/emb.onnx");

    const std::string notJson = folder.filePath("notes.txt").toStdString();
    std::ofstream(notJson) << "hello";
    EXPECT_NE(errorOf(notJson).find("parse error"), std::string::npos);
}

TEST(DiarizerConfig, ErrorsName)
{
    auto without = [](const char* key) {
        auto j = fullConfig();
        j.erase(key);
        return j.dump();
    };
    auto with = [](const char* key, nlohmann::json value) {
        auto j = fullConfig();
        j[key] = value;
        return j.dump();
    };
    // The message is a fragment to search for, since the library puts its own prefix around it. A
    // removed key is reported as null, the same way as a key with the wrong type.
    struct Case {
        std::string source;
        std::string message;
    } cases[] = {
        {"", "parse error"},
        {"[1, 2]", "cannot use operator[] with a string argument with array"},
        {"\"text\"", "cannot use operator[] with a string argument with string"},
        {without("VAD_OR_SEG"), "type must be string, but is null"},
        {without("MIN_SEGMENT_LENGTH"), "type must be number, but is null"},
        {with("SAMPLE_RATE", "16000"), "type must be number, but is string"},
    };
    for (const Case& c : cases)
        EXPECT_NE(errorOf(c.source).find(c.message), std::string::npos) << c.source << " -> " << errorOf(c.source);
}
