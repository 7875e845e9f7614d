/*
 * Keeps at most one request until its model's download is complete, then hands it out a single
 * time.
 */
#include "dictation/PendingDictation.h"

#include "core/Logging.h"

void PendingDictation::remember(Request request)
{
    // Dropping first gets a replaced request logged; the assignment below would overwrite it
    // silently.
    drop();
    qCDebug(lcDictation).noquote() << QStringLiteral("The dictation waits for the download of ") + request.modelID;
    request_ = std::move(request);
}

void PendingDictation::drop()
{
    if (!request_)
        return;
    qCDebug(lcDictation).noquote() << QStringLiteral("A newer request drops the dictation waiting for ")
            + request_->modelID;
    request_.reset();
}

std::optional<PendingDictation::Request> PendingDictation::downloadChanged(const QString& modelID, bool present,
                                                                           double value)
{
    if (!request_ || request_->modelID != modelID)
        return std::nullopt;
    if (!present) {
        qCDebug(lcDictation).noquote() << QStringLiteral("The download of %1 ended without the file; the waiting "
                                                         "dictation is dropped")
                                              .arg(modelID);
        request_.reset();
        return std::nullopt;
    }
    if (value < 1.0)
        return std::nullopt;
    // The slot is emptied as the request is handed out: a value of 0.4 leaves it waiting, 1.0
    // returns it, and a second 1.0 finds nothing.
    return std::exchange(request_, std::nullopt);
}
