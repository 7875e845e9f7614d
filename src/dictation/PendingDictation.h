#pragma once

#include <QString>
#include <optional>

// A dictation that asked for a voice model that is not on disk: it waits for that model's
// download and runs once the download completes. A failed or cancelled download, or a
// newer request, drops it.
class PendingDictation {
public:
    struct Request {
        QString modelID;
        std::optional<QString> file; // none: a recording
    };

    void remember(Request request);
    // A newer request came: the waiting one goes.
    void drop();
    bool waiting() const { return request_.has_value(); }
    const std::optional<Request>& request() const { return request_; }

    // One model's download state changed (present false: the entry went, the download
    // failed or was cancelled; value 1.0: the file is in place). Gives the request to run
    // when its model's download completed.
    std::optional<Request> downloadChanged(const QString& modelID, bool present, double value);

private:
    std::optional<Request> request_;
};
