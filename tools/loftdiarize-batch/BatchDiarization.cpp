/*
 * Turns a folder of recordings into one RTTM text per recording. diarizeDirectory drives the run:
 * it lists the audio files, passes each through diarizeFile, formats the resulting segments and
 * writes them, then advances the progress bar. Files are handled one at a time, and an exception
 * from one of them ends the whole batch, leaving the outputs already written in place.
 */
#include "loftdiarize-batch/BatchDiarization.h"

#include "loftdiarize/clustering/ClusteringStrategy.h"
#include "loftdiarize/pipeline/Diarizer.h"
#include "loftdiarize/pipeline/RecordingProcessor.h"
#include "loftdiarize/pipeline/Segmentation.h"
#include "loftdiarize/pipeline/WavIO.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <map>
#include <sstream>

namespace loftdiarize::batch {

std::string formatRttm(const std::vector<SpeakerSegment>& segments, const std::string& fileId)
{
    std::ostringstream out;
    out << std::fixed << std::setprecision(3);
    std::map<std::string, char> letters;
    char next = 'A';
    for (const SpeakerSegment& s : segments) {
        // Skipped before the letter lookup, so overlap never uses up a speaker letter.
        if (s.label == "OVERLAP")
            continue;
        auto it = letters.find(s.label);
        // The first sighting of a label takes the next letter: labels 2, 0, 2 come out as A, B, A.
        if (it == letters.end())
            it = letters.emplace(s.label, next++).first;
        out << "SPEAKER " << fileId << " 1 " << s.start << " " << float(s.end - s.start) << " <NA> <NA> " << it->second
            << " <NA> <NA>\n";
    }
    return out.str();
}

bool writeTextFile(const std::string& text, const std::string& path)
{
    std::ofstream file(path, std::ios::trunc);
    if (!file) {
        std::cerr << "Unable to open file for writing: " << path << "\n";
        return false;
    }
    file << text;
    return bool(file);
}

std::vector<SpeakerSegment> diarizeFile(const std::string& path, const BatchModels& models)
{
    const std::vector<float> samples = readWavFile(path.c_str());
    std::vector<timestamp_t> regions;
    // Regions arrive in seconds and become sample positions at 16 kHz, so 1.5 becomes 24000.
    for (const timestamp_t& r : segmentSpeech(samples, models.segmentationModel))
        regions.emplace_back(r.start * 16000.0, r.end * 16000.0);
    const EmbeddingModel model(models.embeddingModel);
    RecordingProcessor processor(model, 8, 16000, 1.5f, 0.75f, 0.255f);
    const RecordingEmbeddings result = processor.processRecording(samples, regions);
    std::vector<int32_t> labels;
    // With fewer than 6 windows clustering is skipped and each window gets label 0; no windows
    // gives an empty label list.
    if (result.windows.size() >= 6) {
        labels = makeClusteringStrategy("NMESC")->cluster(result.embeddings);
    } else {
        std::printf(
            "WARNING: Skipping clustering, assuming single speaker, not enough embeddings extracted. embs < 6.\n");
        labels.assign(result.windows.size(), 0);
    }
    // Sample positions must become seconds before merging, because the 0.5 gap is in seconds.
    return mergeSameSpeakerSegments(segmentsToSeconds(labelSegments(labels, result.windows), 16000.0f), 0.5f);
}

std::vector<std::string> collectAudioFiles(const std::string& inputFolder)
{
    namespace fs = std::filesystem;
    std::vector<std::string> files;
    // Throws if the folder can't be opened, which ends the batch before any file is processed.
    for (const fs::directory_entry& entry : fs::directory_iterator(inputFolder)) {
        const std::string extension = entry.path().extension().string();
        if (entry.is_regular_file()
            && (extension == ".mp3" || extension == ".wav" || extension == ".flac" || extension == ".aac"))
            files.push_back(entry.path().string());
    }
    return files;
}

std::string ProgressBar::advance()
{
    ++current_;
    // Multiplying before dividing keeps the integer maths from truncating to 0. With width 50 and
    // total 200, step 3 gives 0 and returns nothing, while step 4 gives 1 and draws the bar at 2%.
    const uint64_t pos = width_ * current_ / total_;
    const uint64_t previous = width_ * (current_ - 1) / total_;
    if (pos == previous)
        return {};
    std::string line(1, open_);
    for (uint64_t i = 0; i < width_; ++i)
        line += i < pos ? fill_ : (i == pos ? head_ : ' ');
    line += close_;
    // The carriage return lets the next bar overwrite this one.
    line += std::to_string(current_ * 100 / total_) + "%\r";
    return line;
}

int diarizeDirectory(const std::string& inputFolder, const std::string& outputFolder, const BatchModels& models)
{
    namespace fs = std::filesystem;
    const std::vector<std::string> files = collectAudioFiles(inputFolder);
    ProgressBar bar(files.size());
    int written = 0;
    for (const std::string& file : files) {
        const fs::path path(file);
        // Only the last extension is dropped: "a.b.wav" gives "a.b" and is written to "a.b.rttm".
        const std::string id = path.stem().string();
        const auto segments = diarizeFile(fs::absolute(path).string(), models);
        if (writeTextFile(formatRttm(segments, id), (fs::path(outputFolder) / (id + ".rttm")).string()))
            ++written;
        // Flushed explicitly because the bar has no newline.
        std::clog << bar.advance() << std::flush;
    }
    std::cout << "\nProcessing complete!" << std::endl;
    std::clog << "\n";
    return written;
}

} // namespace loftdiarize::batch
