#pragma once

#include <onnxruntime_cxx_api.h>

#include <memory>
#include <string>
#include <vector>

namespace loftdiarize {

// The process-wide runtime environment (log level error, id "Loftdiarize Segmentation").
// Created once on first use and kept until the process exits; every session is made on it,
// so no session can outlive the environment it depends on.
Ort::Env& sharedEnv();

// Short-lived builder of one model's session.
class OnnxModel {
public:
    explicit OnnxModel(std::string modelPath);

    // The accelerated provider flag is accepted for the embedding model; this build runs on
    // the CPU provider with the same thread settings.
    std::shared_ptr<Ort::Session> createSession(bool useAccelerator, bool multiThreaded);
    void setThreads(int interOpThreads, int intraOpThreads);

    const std::string& modelPath() const { return modelPath_; }

private:
    std::string modelPath_;
    Ort::SessionOptions sessionOptions_;
};

// Owned copies of a session's input or output names, and C pointers into them.
struct NodeNames {
    NodeNames() = default;
    NodeNames(const NodeNames&) = delete;
    NodeNames& operator=(const NodeNames&) = delete;
    NodeNames(NodeNames&&) = default; // moving the vectors keeps the strings in place
    NodeNames& operator=(NodeNames&&) = default;
    std::vector<std::string> names;
    std::vector<const char*> pointers;
};
NodeNames inputNames(Ort::Session& session);
NodeNames outputNames(Ort::Session& session);

} // namespace loftdiarize
