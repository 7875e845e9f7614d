#pragma once

#include <QByteArray>
#include <nlohmann/json.hpp>
#include <vector>

// Collects the payloads of "data:" lines from a streamed body. A line split across received
// pieces is held back until its newline arrives (or the stream ends), so no event is lost
// and no multi-byte character is cut.
class ServerSentEventBuffer {
public:
    // Payloads of the lines this piece completes, in order.
    std::vector<QByteArray> feed(const QByteArray& piece);
    // The payload of a last line that had no newline.
    std::vector<QByteArray> finish();
    bool sawData() const { return sawData_; }

private:
    std::vector<QByteArray> takeLines(bool all);

    QByteArray pending_;
    bool sawData_ = false;
};

// A payload read as JSON; a payload that is not JSON (such as "[DONE]") is null.
nlohmann::json parseStreamPayload(const QByteArray& payload);
