#pragma once

#include <cstdint>
#include <string>

namespace loftdiarize {

// The library's configuration; each field is named by its JSON key.
struct DiarizerConfig {
    std::string VAD_MODEL_PATH;
    std::string SEGMENTATION_MODEL_PATH;
    std::string EMBEDDING_MODEL_PATH;
    int32_t VAD_WINDOW_SIZE_MS = 32;
    float VAD_THRESHOLD = 0.5f;
    int32_t VAD_MIN_SILENCE_DURATION_MS = 100;
    int32_t VAD_MIN_SPEECH_DURATION_MS = 250;
    int32_t EMBEDDING_BATCH_SIZE = 96;
    float EMBEDDING_WINDOW_LENGTH = 1.5f;
    float EMBEDDING_OVERLAP_PERIOD = 0.75f;
    std::string CLUSTERING_TYPE = "NMESC";
    std::string SPEAKER_PROFILES_DIR;
    std::string VAD_OR_SEG = "SEG";
    int32_t SAMPLE_RATE = 16000;
    float SILENCE_TOLERANCE = 0.5f;
    int32_t MIN_SPEAKER_PROFILE_HITS = 5;
    float MIN_SEGMENT_LENGTH = 0.25f;
};

// Fills config from a JSON file path or, when that is not a readable JSON file, from the
// text itself. All seventeen keys are required; the JSON library's errors leave it.
void loadDiarizerConfig(DiarizerConfig& config, const std::string& source);

} // namespace loftdiarize
