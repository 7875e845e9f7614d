#pragma once

#include "models/ModelCatalogue.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <map>
#include <memory>

class QNetworkAccessManager;

// The download state of every catalogue model file and the transfers that change it.
// Progress per model id: 0.01 once requested, then the share of bytes received (below
// 1.0, published every 100 ms while bytes arrive), 1.0 once the file is in place; no entry when idle, cancelled or failed. Main thread only;
// transfers never block the event loop.
class ModelDownloader : public QObject {
    Q_OBJECT
public:
    explicit ModelDownloader(const ModelCatalogue& catalogue, QObject* parent = nullptr);
    ~ModelDownloader() override;

    const QHash<QString, double>& state() const { return state_; }
    double progress(const QString& id) const { return state_.value(id, 0.0); }
    bool isPresent(const QString& id) const;
    bool isDownloading(const QString& id) const { return tasks_.count(id) > 0; }

    // Marks every catalogue file found in the models folder as present (1.0).
    void refresh();

    // quiet: started by the program itself; a failure is logged, not shown in an alert.
    void download(const Model& model, bool quiet = false);
    // Only this ends a transfer as cancelled; a time-out or transport error is a failure.
    void cancel(const Model& model);
    void deleteFile(const Model& model);

    // Milliseconds without a received byte before a transfer fails as stalled.
    void setTransferTimeout(int ms) { transferTimeoutMs_ = ms; }

signals:
    // One signal per change of one entry (present false: the entry was removed).
    void entryChanged(const QString& id, bool present, double value);

private:
    struct Task;

    void setState(const QString& id, double value);
    void removeState(const QString& id);
    void startTransfer(const QString& id, const QString& address);
    void finishTransfer(const QString& id);

    const ModelCatalogue& catalogue_;
    QPointer<QNetworkAccessManager> network_;
    QHash<QString, double> state_;
    std::map<QString, std::unique_ptr<Task>> tasks_;
    int transferTimeoutMs_ = 60'000;
};
