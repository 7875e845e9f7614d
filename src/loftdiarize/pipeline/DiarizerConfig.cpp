/*
 * Reads the settings from JSON, taking the source string first as a file path and, if that yields
 * no value, as JSON text, then copies them into the config in a fixed order.
 */
#include "loftdiarize/pipeline/DiarizerConfig.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>

namespace loftdiarize {

void loadDiarizerConfig(DiarizerConfig& config, const std::string& source)
{
    nlohmann::json j;
    bool parsed = false;
    try {
        std::ifstream file(source);
        if (file) {
            file >> j; // the first JSON value only; what follows is ignored
            parsed = true;
        }
    } catch (const std::exception&) {
        parsed = false;
    }
    if (!parsed) {
        std::istringstream text(source);
        // Drops whatever a failed file parse left in j. The source itself is now parsed, so a
        // wrong path usually surfaces as a JSON parse error about the path string.
        j = nlohmann::json();
        text >> j;
    }
    // A missing key becomes a null entry, and get throws on null. Fields are assigned one at a
    // time, so those before the failing key already hold their new values when the error leaves.
    config.VAD_MODEL_PATH = j["VAD_MODEL_PATH"].get<std::string>();
    config.SEGMENTATION_MODEL_PATH = j["SEGMENTATION_MODEL_PATH"].get<std::string>();
    config.EMBEDDING_MODEL_PATH = j["EMBEDDING_MODEL_PATH"].get<std::string>();
    config.VAD_WINDOW_SIZE_MS = j["VAD_WINDOW_SIZE_MS"].get<int32_t>();
    config.VAD_THRESHOLD = j["VAD_THRESHOLD"].get<float>();
    config.VAD_MIN_SILENCE_DURATION_MS = j["VAD_MIN_SILENCE_DURATION_MS"].get<int32_t>();
    config.VAD_MIN_SPEECH_DURATION_MS = j["VAD_MIN_SPEECH_DURATION_MS"].get<int32_t>();
    config.EMBEDDING_BATCH_SIZE = j["EMBEDDING_BATCH_SIZE"].get<int32_t>();
    config.EMBEDDING_WINDOW_LENGTH = j["EMBEDDING_WINDOW_LENGTH"].get<float>();
    config.EMBEDDING_OVERLAP_PERIOD = j["EMBEDDING_OVERLAP_PERIOD"].get<float>();
    config.CLUSTERING_TYPE = j["CLUSTERING_TYPE"].get<std::string>();
    config.SPEAKER_PROFILES_DIR = j["SPEAKER_PROFILES_DIR"].get<std::string>();
    config.SAMPLE_RATE = j["SAMPLE_RATE"].get<int32_t>();
    config.VAD_OR_SEG = j["VAD_OR_SEG"].get<std::string>();
    config.SILENCE_TOLERANCE = j["SILENCE_TOLERANCE"].get<float>();
    config.MIN_SPEAKER_PROFILE_HITS = j["MIN_SPEAKER_PROFILE_HITS"].get<int32_t>();
    config.MIN_SEGMENT_LENGTH = j["MIN_SEGMENT_LENGTH"].get<float>();
}

} // namespace loftdiarize
