/*
 * Cuts a streamed body into lines and returns the payloads of its data lines, keeping an
 * unfinished line between calls until feed() completes it or finish() takes it as it is.
 */
#include "engines/ServerSentEvents.h"

std::vector<QByteArray> ServerSentEventBuffer::feed(const QByteArray& piece)
{
    pending_ += piece;
    return takeLines(false);
}

std::vector<QByteArray> ServerSentEventBuffer::finish()
{
    return takeLines(true);
}

std::vector<QByteArray> ServerSentEventBuffer::takeLines(bool all)
{
    std::vector<QByteArray> payloads;
    qsizetype start = 0;
    for (;;) {
        qsizetype end = pending_.indexOf('\n', start);
        if (end < 0) {
            if (!all || start >= pending_.size())
                break;
            end = pending_.size();
        }
        const QByteArray line = pending_.mid(start, end - start);
        start = end + 1;
        // Other lines, such as event names or blanks, are consumed and dropped.
        if (line.startsWith("data:")) {
            sawData_ = true;
            payloads.push_back(line.mid(5).trimmed());
        }
    }
    // A last line without a newline puts start one past the end, hence the limit.
    pending_.remove(0, std::min(start, pending_.size()));
    return payloads;
}

nlohmann::json parseStreamPayload(const QByteArray& payload)
{
    auto value = nlohmann::json::parse(payload.constBegin(), payload.constEnd(), nullptr, false);
    if (value.is_discarded())
        return nullptr;
    return value;
}
