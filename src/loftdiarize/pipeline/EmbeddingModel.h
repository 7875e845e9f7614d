#pragma once

#include "loftdiarize/pipeline/Fbank.h"
#include "loftdiarize/pipeline/OnnxModel.h"

#include <memory>
#include <string>
#include <vector>

namespace loftdiarize {

// The [B, T, D] input of a batch: shorter matrices and frames keep the smallest positive
// normal float in their remaining slots.
std::vector<float> packFeatureBatch(const std::vector<FeatureMatrix>& batch, std::vector<int64_t>& shape);

// Speaker embeddings of batches of feature matrices ("feats" [B, T, D] -> "embs" [B, E]).
// embed() may run on several threads at once.
class EmbeddingModel {
public:
    explicit EmbeddingModel(const std::string& modelPath);
    virtual ~EmbeddingModel() = default;
    virtual std::vector<std::vector<float>> embed(const std::vector<FeatureMatrix>& batch) const;

protected:
    EmbeddingModel() = default; // for scripted models in tests

private:
    std::shared_ptr<Ort::Session> session_;
    NodeNames inputNames_;
    NodeNames outputNames_;
};

} // namespace loftdiarize
