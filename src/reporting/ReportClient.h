#pragma once

#include "core/CrashReporter.h"

class QNetworkAccessManager;

// The error-report client of the program: each report taken while started is posted, from
// the main thread, to the http or https endpoint it was started with, and to nothing else.
class ReportClient final : public CrashReporter {
    Q_OBJECT
public:
    ReportClient() = default;

protected:
    void deliver(const QString& error) override;

private:
    void send(const QString& error);

    QNetworkAccessManager* network_ = nullptr;
};
