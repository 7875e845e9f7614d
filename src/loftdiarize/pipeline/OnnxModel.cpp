/*
 * Builds ONNX Runtime sessions on one process-wide environment and reads the node names a run call
 * needs. createSession fills the stored options and then loads the model from the stored path. The
 * name helpers query a finished session and return the strings together with C pointers to them.
 */
#include "loftdiarize/pipeline/OnnxModel.h"

#include "loftdiarize/Execution.h"

namespace loftdiarize {

Ort::Env& sharedEnv()
{
    // Deliberately never destroyed: sessions released during process exit still need it.
    static Ort::Env* env = new Ort::Env(ORT_LOGGING_LEVEL_ERROR, "Loftdiarize Segmentation");
    return *env;
}

OnnxModel::OnnxModel(std::string modelPath)
    : modelPath_(std::move(modelPath))
{
}

// Both branches set both thread counts, so values given earlier through setThreads are replaced
// here.
std::shared_ptr<Ort::Session> OnnxModel::createSession(bool /*useAccelerator*/, bool multiThreaded)
{
    sessionOptions_.SetLogSeverityLevel(3);
    if (multiThreaded) {
        sessionOptions_.SetIntraOpNumThreads(int(workerCount()));
        // Zero leaves the choice of inter-op thread count to the runtime.
        sessionOptions_.SetInterOpNumThreads(0);
    } else {
        sessionOptions_.SetIntraOpNumThreads(1);
        sessionOptions_.SetInterOpNumThreads(1);
    }
    sessionOptions_.SetGraphOptimizationLevel(GraphOptimizationLevel::ORT_ENABLE_ALL);
    return std::make_shared<Ort::Session>(sharedEnv(), modelPath_.c_str(), sessionOptions_);
}

void OnnxModel::setThreads(int interOpThreads, int intraOpThreads)
{
    sessionOptions_.SetIntraOpNumThreads(intraOpThreads);
    sessionOptions_.SetInterOpNumThreads(interOpThreads);
    sessionOptions_.SetGraphOptimizationLevel(GraphOptimizationLevel::ORT_ENABLE_ALL);
}

namespace {
NodeNames collect(Ort::Session& session, bool inputs)
{
    Ort::AllocatorWithDefaultOptions allocator;
    NodeNames out;
    const size_t count = inputs ? session.GetInputCount() : session.GetOutputCount();
    for (size_t i = 0; i < count; ++i) {
        // The smart pointer frees the runtime's buffer at the end of the iteration, so the text
        // has to be copied into names first.
        Ort::AllocatedStringPtr name
            = inputs ? session.GetInputNameAllocated(i, allocator) : session.GetOutputNameAllocated(i, allocator);
        out.names.emplace_back(name.get());
    }
    // Pointers are taken only after the last name is stored: growing the vector moves its strings
    // and would leave earlier pointers dangling.
    for (const auto& name : out.names)
        out.pointers.push_back(name.c_str());
    return out;
}
} // namespace

NodeNames inputNames(Ort::Session& session)
{
    return collect(session, true);
}

NodeNames outputNames(Ort::Session& session)
{
    return collect(session, false);
}

} // namespace loftdiarize
