/*
 * Pads a batch of feature matrices into one tensor, runs it through an ONNX Runtime session and
 * returns one embedding per matrix, in input order. The constructor sets up the session and node
 * names; embed just reads them and keeps its tensors local, so concurrent calls share no changing
 * state.
 */
#include "loftdiarize/pipeline/EmbeddingModel.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace loftdiarize {

std::vector<float> packFeatureBatch(const std::vector<FeatureMatrix>& batch, std::vector<int64_t>& shape)
{
    const size_t b = batch.size();
    size_t t = 0, d = 0;
    for (const auto& matrix : batch) {
        t = std::max(t, matrix.size());
        for (const auto& frame : matrix)
            d = std::max(d, frame.size());
    }
    std::vector<float> buffer(b * t * d, std::numeric_limits<float>::min());
    // Matrices of 3 and 5 frames with 80 values give the shape 2, 5, 80, and the second matrix
    // starts at slot 400.
    for (size_t i = 0; i < b; ++i)
        for (size_t f = 0; f < batch[i].size(); ++f)
            std::copy(batch[i][f].begin(), batch[i][f].end(), buffer.begin() + std::ptrdiff_t((i * t + f) * d));
    shape = {int64_t(b), int64_t(t), int64_t(d)};
    return buffer;
}

EmbeddingModel::EmbeddingModel(const std::string& modelPath)
{
    OnnxModel builder(modelPath);
    session_ = builder.createSession(true, false);
    inputNames_ = inputNames(*session_);
    outputNames_ = outputNames(*session_);
    if (inputNames_.names.empty() || outputNames_.names.empty())
        throw std::runtime_error("Embedding model needs one input and one output");
}

std::vector<std::vector<float>> EmbeddingModel::embed(const std::vector<FeatureMatrix>& batch) const
{
    if (batch.empty())
        return {};
    const Ort::MemoryInfo memoryInfo = Ort::MemoryInfo::CreateCpu(OrtArenaAllocator, OrtMemTypeDefault);
    const size_t b = batch.size();
    std::vector<int64_t> shape;
    std::vector<float> buffer = packFeatureBatch(batch, shape);
    // The tensor refers to buffer without copying it, so buffer must stay alive and unresized
    // until Run returns.
    Ort::Value input
        = Ort::Value::CreateTensor<float>(memoryInfo, buffer.data(), buffer.size(), shape.data(), shape.size());
    auto outputs = session_->Run(Ort::RunOptions{nullptr}, inputNames_.pointers.data(), &input, 1,
                                 outputNames_.pointers.data(), outputNames_.pointers.size());
    const auto info = outputs[0].GetTensorTypeAndShapeInfo();
    const auto outShape = info.GetShape();
    if (outShape.size() != 2)
        throw std::runtime_error("Expected 2D output (batch_size x embedding_dim), but got different shape");
    // Extra rows are tolerated and ignored, but with fewer rows the copy below would read past the
    // output.
    if (outShape[0] < int64_t(b))
        throw std::runtime_error("Embedding model returned fewer rows than windows in the batch");
    const size_t e = size_t(outShape[1]);
    const float* data = outputs[0].GetTensorData<float>();
    std::vector<std::vector<float>> result(b);
    for (size_t i = 0; i < b; ++i)
        result[i].assign(data + i * e, data + (i + 1) * e);
    return result;
}

} // namespace loftdiarize
