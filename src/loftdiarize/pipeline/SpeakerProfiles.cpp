/*
 * Stores and loads speaker profiles, small binary files of embedding vectors. saveSpeakerProfile
 * drives the writing side: it collects the embeddings of one cluster, draws a random sample if
 * there are too many, cleans the name for use as a file name and writes the file.
 * readEmbeddingFile is the counterpart of writeEmbeddingFile, and both must agree on the layout.
 * Numbers are stored in the byte order of the machine, so a profile can only be exchanged between
 * machines that share it.
 */
#include "loftdiarize/pipeline/SpeakerProfiles.h"

#include "loftdiarize/Execution.h"
#include "loftdiarize/Log.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <random>
#include <regex>
#include <stdexcept>

namespace loftdiarize {

std::string sanitizeSpeakerName(const std::string& name)
{
    static const std::regex forbidden(R"([<>:"/\\|?*])");
    std::string cleaned = std::regex_replace(name, forbidden, "");
    // Control characters never belong in a file name.
    std::erase_if(cleaned, [](char c) {
        // Without the cast, bytes of multi-byte UTF-8 characters would be negative where char is
        // signed, pass the test for being below 0x20 and be erased.
        const auto u = static_cast<unsigned char>(c);
        return (u < 0x20 && c != '\t' && c != '\n' && c != '\v' && c != '\f' && c != '\r') || u == 0x7f;
    });
    for (char& c : cleaned)
        if (c == ' ')
            c = '_';
    const char* whitespace = " \t\n\v\f\r";
    const size_t first = cleaned.find_first_not_of(whitespace);
    if (first == std::string::npos) {
        cleaned.clear();
    } else {
        const size_t last = cleaned.find_last_not_of(whitespace);
        cleaned = cleaned.substr(first, last - first + 1);
    }
    // A leading dot would hide the file and leave the speaker without a name.
    const size_t visible = cleaned.find_first_not_of('.');
    cleaned = visible == std::string::npos ? std::string() : cleaned.substr(visible);
    if (cleaned.size() > 255) {
        // cleaned[cut] is the first byte to go. If it is a UTF-8 continuation byte (10xxxxxx), the
        // cut would split a character, so it moves back to that character's lead byte. A two-byte
        // character at positions 254 and 255 gives cut 254 and is dropped whole.
        size_t cut = 255;
        while (cut > 0 && (static_cast<unsigned char>(cleaned[cut]) & 0xC0) == 0x80)
            --cut;
        cleaned.resize(cut);
    }
    if (cleaned.empty())
        cleaned = "default_speaker";
    return cleaned;
}

// Embeddings and labels belong together by index; entries beyond the shorter list are ignored.
EmbeddingList collectClusterEmbeddings(const EmbeddingList& embeddings, const std::vector<int32_t>& labels,
                                       int32_t cluster)
{
    EmbeddingList out;
    for (size_t i = 0; i < labels.size() && i < embeddings.size(); ++i)
        if (labels[i] == cluster)
            out.push_back(embeddings[i]);
    return out;
}

EmbeddingList sampleEmbeddings(const EmbeddingList& embeddings, size_t maximum)
{
    if (embeddings.size() <= maximum)
        return embeddings;
    // Shuffles indices rather than rows, so only the chosen embeddings are copied and none is
    // drawn twice.
    std::vector<size_t> indices(embeddings.size());
    std::iota(indices.begin(), indices.end(), size_t(0));
    // The divisor is the modulus of minstd_rand. A multiplicative generator cannot leave state 0,
    // hence the replacement by 1.
    uint32_t seed = drawSeed() % 2147483647u;
    if (seed == 0)
        seed = 1;
    std::minstd_rand generator(seed);
    std::shuffle(indices.begin(), indices.end(), generator);
    EmbeddingList out;
    for (size_t i = 0; i < maximum; ++i)
        out.push_back(embeddings[indices[i]]);
    return out;
}

bool writeEmbeddingFile(const EmbeddingList& embeddings, const std::string& path)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file) {
        logPath(LOFTDIARIZE_LOG_ERROR, "Unable to open file for writing", path);
        return false;
    }
    const uint64_t count = embeddings.size();
    const uint64_t dimension = embeddings.empty() ? 0 : embeddings.front().size();
    file.write(reinterpret_cast<const char*>(&count), sizeof count);
    file.write(reinterpret_cast<const char*>(&dimension), sizeof dimension);
    for (const auto& e : embeddings) {
        // The first row sets the dimension for all. Shorter rows are padded with zeros and longer
        // ones cut, so the file length always fits the header that readEmbeddingFile checks.
        std::vector<float> row(size_t(dimension), 0.0f);
        std::copy_n(e.begin(), std::min<size_t>(e.size(), size_t(dimension)), row.begin());
        file.write(reinterpret_cast<const char*>(row.data()), std::streamsize(row.size() * sizeof(float)));
    }
    // Closing flushes the buffer, so a failure at that point, such as a full disk, still shows in
    // the stream state returned next.
    file.close();
    return bool(file);
}

EmbeddingList readEmbeddingFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file) {
        logPath(LOFTDIARIZE_LOG_ERROR, "Unable to open file for reading", path);
        return {};
    }
    // The file was opened at its end, so the position is its size; a failed tellg gives -1, which
    // the size test below also rejects.
    const std::streamoff size = file.tellg();
    file.seekg(0);
    uint64_t count = 0, dimension = 0;
    if (size < 16 || !file.read(reinterpret_cast<char*>(&count), sizeof count)
        || !file.read(reinterpret_cast<char*>(&dimension), sizeof dimension)) {
        logPath(LOFTDIARIZE_LOG_WARNING, "Speaker profile is too short", path);
        return {};
    }
    // Accept only a file exactly as long as its header says; guard the product against overflow.
    const uint64_t payload = uint64_t(size) - 16;
    // For count 2 and dimension 3 the payload must be 24 bytes: 24 / 4 / 3 is 2, so count passes,
    // and 2 * 3 * 4 equals 24. The division comes first because a huge count could wrap the
    // product round to a matching value.
    if ((dimension != 0 && count > payload / 4 / dimension) || count * dimension * 4 != payload) {
        logPath(LOFTDIARIZE_LOG_WARNING, "Speaker profile size does not match its header", path);
        return {};
    }
    EmbeddingList out(static_cast<size_t>(count), std::vector<float>(static_cast<size_t>(dimension)));
    for (auto& row : out)
        file.read(reinterpret_cast<char*>(row.data()), std::streamsize(row.size() * sizeof(float)));
    // One failed read discards all rows, so callers do not get a partly filled profile.
    if (!file)
        return {};
    return out;
}

void saveSpeakerProfile(const std::string& folder, const EmbeddingList& embeddings, const std::vector<int32_t>& labels,
                        int32_t cluster, const std::string& name)
{
    const EmbeddingList members = collectClusterEmbeddings(embeddings, labels, cluster);
    if (members.empty())
        throw std::runtime_error("No embeddings found for the specified cluster");
    const EmbeddingList chosen = sampleEmbeddings(members, 100);
    const std::string path = folder + "/" + sanitizeSpeakerName(name) + ".speaker";
    if (!writeEmbeddingFile(chosen, path))
        throw std::runtime_error("Unable to write speaker profile: " + path);
}

} // namespace loftdiarize
