#pragma once

#include "loftdiarize/pipeline/Segments.h"

#include <cstdint>
#include <string>
#include <vector>

namespace loftdiarize::batch {

struct BatchModels {
    std::string segmentationModel;
    std::string embeddingModel;
};

// One RTTM line per segment; speakers lettered A, B, ... in order of appearance,
// segments labelled "OVERLAP" left out.
std::string formatRttm(const std::vector<SpeakerSegment>& segments, const std::string& fileId);
bool writeTextFile(const std::string& text, const std::string& path);
// Segmentation regions, 1.5 s windows, NMESC labels from 0, merged within 0.5 s.
std::vector<SpeakerSegment> diarizeFile(const std::string& path, const BatchModels& models);
// The audio files of the folder (one level; .mp3 .wav .flac .aac exactly), in listing order.
std::vector<std::string> collectAudioFiles(const std::string& inputFolder);
// Writes <output>/<id>.rttm for every audio file; deletes nothing. Returns the files written.
int diarizeDirectory(const std::string& inputFolder, const std::string& outputFolder, const BatchModels& models);

class ProgressBar {
public:
    explicit ProgressBar(uint64_t total, uint64_t width = 50)
        : width_(width)
        , total_(total == 0 ? 1 : total)
    {
    }
    // Advances by one; returns the line drawn ("" when the bar did not move).
    std::string advance();

private:
    uint64_t current_ = 0;
    uint64_t width_;
    uint64_t total_;
    char fill_ = '=', open_ = '[', close_ = ']', head_ = '>';
};

} // namespace loftdiarize::batch
