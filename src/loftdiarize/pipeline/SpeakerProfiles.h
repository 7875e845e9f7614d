#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace loftdiarize {

using EmbeddingList = std::vector<std::vector<float>>;

// File-name form of a speaker name: forbidden characters removed, spaces to "_", trimmed,
// at most 255 bytes cut on a UTF-8 boundary, "default_speaker" when nothing is left.
std::string sanitizeSpeakerName(const std::string& name);

// Writes <folder>/<name>.speaker from the embeddings of one cluster (at most 100 of them).
// Throws when the cluster has no embedding or the file cannot be written.
void saveSpeakerProfile(const std::string& folder, const EmbeddingList& embeddings, const std::vector<int32_t>& labels,
                        int32_t cluster, const std::string& name);
EmbeddingList collectClusterEmbeddings(const EmbeddingList& embeddings, const std::vector<int32_t>& labels,
                                       int32_t cluster);
EmbeddingList sampleEmbeddings(const EmbeddingList& embeddings, size_t maximum);

// count (u64), dimension (u64), then count x dimension floats.
bool writeEmbeddingFile(const EmbeddingList& embeddings, const std::string& path);
// Empty when the file cannot be opened or its size does not match its header.
EmbeddingList readEmbeddingFile(const std::string& path);

} // namespace loftdiarize
