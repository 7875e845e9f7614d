#pragma once

#include "loftdiarize/Execution.h"
#include "loftdiarize/pipeline/DiarizerConfig.h"
#include "loftdiarize/pipeline/VoiceActivityDetector.h"

#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace diarizationtest {

inline std::string dataPath(const std::string& name)
{
    return std::string(SAYLOFT_TEST_DATA_DIR) + "/" + name;
}
inline std::string sileroModel()
{
    return SAYLOFT_SILERO_MODEL;
}
inline std::string segmentationModel()
{
    return dataPath("seg_standin.onnx");
}
inline std::string embeddingModel()
{
    return dataPath("emb_standin.onnx");
}

// Hands out scripted speech probabilities, one per window.
class ScriptedScorer : public loftdiarize::SpeechScorer {
public:
    explicit ScriptedScorer(std::vector<float> probabilities)
        : probabilities_(std::move(probabilities))
    {
    }
    float score(const std::vector<float>&) override
    {
        return next_ < probabilities_.size() ? probabilities_[next_++] : 0.0f;
    }
    void reset() override { next_ = 0; }

private:
    std::vector<float> probabilities_;
    size_t next_ = 0;
};

// Repeats `value` `count` times after `list`.
inline std::vector<float> operator+(std::vector<float> list, std::pair<float, int> run)
{
    list.insert(list.end(), size_t(run.second), run.first);
    return list;
}

// A synthetic voice: a harmonic tone with a little noise, at 16 kHz.
inline std::vector<float> voice(float pitch, float seconds, float amplitude = 0.3f, uint32_t seed = 1)
{
    std::mt19937 rng(seed);
    std::normal_distribution<float> noise(0.0f, 0.01f);
    const size_t n = size_t(seconds * 16000.0f);
    std::vector<float> out(n);
    for (size_t i = 0; i < n; ++i) {
        const float t = float(i) / 16000.0f;
        float v = 0.0f;
        for (int h = 1; h <= 4; ++h)
            v += std::sin(2.0f * float(M_PI) * pitch * float(h) * t) / float(h);
        out[i] = amplitude * 0.5f * v + noise(rng);
    }
    return out;
}

inline std::vector<float> silence(float seconds)
{
    return std::vector<float>(size_t(seconds * 16000.0f), 0.0f);
}

inline std::vector<float> concat(std::initializer_list<std::vector<float>> parts)
{
    std::vector<float> out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

inline loftdiarize::DiarizerConfig standInConfig(const std::string& mode)
{
    loftdiarize::DiarizerConfig c;
    c.VAD_MODEL_PATH = sileroModel();
    c.SEGMENTATION_MODEL_PATH = segmentationModel();
    c.EMBEDDING_MODEL_PATH = embeddingModel();
    c.VAD_OR_SEG = mode;
    c.EMBEDDING_BATCH_SIZE = 8;
    c.EMBEDDING_WINDOW_LENGTH = 1.0f;
    c.EMBEDDING_OVERLAP_PERIOD = 0.5f;
    c.VAD_MIN_SILENCE_DURATION_MS = 1000;
    return c;
}

// A fresh folder under the temporary directory, removed with everything in it.
class ScratchFolder {
public:
    ScratchFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "loftdiarize-test-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("cannot create a temporary folder");
        path_ = pattern;
    }
    ~ScratchFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    std::string path() const { return path_.string(); }
    std::string filePath(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

// Seeds every random source and restores the defaults afterwards.
struct SeededRun {
    explicit SeededRun(uint32_t seed, unsigned workers = 0)
    {
        auto state = std::make_shared<std::mt19937>(seed);
        loftdiarize::setSeedSource([state] { return uint32_t((*state)()); });
        loftdiarize::setWorkerCount(workers);
    }
    ~SeededRun()
    {
        loftdiarize::setSeedSource({});
        loftdiarize::setWorkerCount(0);
    }
};

} // namespace diarizationtest
