/*
 * Brings model files to disk, with one Task per model id in tasks_ for as long as its transfer
 * runs. download() creates the task, a HEAD probe chooses between two addresses, startTransfer()
 * streams the body into a QSaveFile, and finishTransfer() takes the task out of the map, judges
 * the outcome and commits or drops the file. state_ holds the progress that callers read, and
 * changes to it go through setState() and removeState(), which emit entryChanged. Handlers find
 * their task by id, so a task must be in the map before its request is sent.
 */
#include "models/ModelDownloader.h"

#include "platform/alerts/Alerts.h"
#include "core/Logging.h"
#include "core/Notifications.h"
#include "models/DownloadProgress.h"
#include "models/ModelFiles.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QTimer>
#include <algorithm>

namespace {

// How often the progress of a running transfer is published while bytes arrive.
constexpr int kProgressIntervalMs = 100;

// Progress shown while a transfer runs: positive, and below 1.0, which means "present".
double transferProgress(qint64 received, qint64 total)
{
    // Without a known length no share can be computed, so the value stays at the one set by
    // download().
    if (total <= 0)
        return 0.01;
    // Of 1000 bytes, 1 gives 0.01 rather than 0.001, 500 give 0.5, and all 1000 give 0.999,
    // because the file still has to be committed.
    return std::clamp(double(received) / double(total), 0.01, 0.999);
}

bool isSuccessStatus(int status)
{
    return status >= 200 && status < 300;
}

int httpStatus(QNetworkReply* reply)
{
    // A reply that never got an HTTP answer has no such attribute and gives 0, which
    // isSuccessStatus() refuses.
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

} // namespace

struct ModelDownloader::Task {
    Model model;
    // At most one of probe and reply is set at a time; cancel() aborts whichever it finds. Both
    // turn null by themselves when Qt deletes the reply.
    QPointer<QNetworkReply> probe;
    QPointer<QNetworkReply> reply;
    // Writes to a temporary file and takes the final name only on commit(), so refresh() cannot
    // mistake a partial download for a complete model.
    std::unique_ptr<QSaveFile> file;
    qint64 expected = -1; // Content-Length of the answer, -1 when none was sent
    qint64 received = 0;
    // The share of bytes received is published at once when the last publication is
    // older than the interval, else when the interval is up. Qt's own progress signal is
    // rate-limited and stays silent after a burst that the host follows with a stall.
    std::unique_ptr<QTimer> progressTimer; // single shot: the pending publication
    // Invalid until the first publication, which therefore counts as due at once.
    QElapsedTimer sincePublished;
    bool cancelled = false; // the user's cancel, and nothing else
    // Set before the reply is aborted, so that finishTransfer() reports the disk error and not the
    // abort it caused.
    bool writeFailed = false;
    QString writeError;
    bool quiet = false;
};

ModelDownloader::ModelDownloader(const ModelCatalogue& catalogue, QObject* parent)
    : QObject(parent)
    , catalogue_(catalogue)
    , network_(new QNetworkAccessManager(this))
{
    // Files from earlier runs get their entries here; nobody can be connected yet, so the signals
    // reach no one and users must read the state first.
    refresh();
}

ModelDownloader::~ModelDownloader()
{
    for (auto& [id, task] : tasks_) {
        for (QNetworkReply* reply : {task->probe.data(), task->reply.data()}) {
            if (reply) {
                // Disconnect first: abort() emits finished, and its handler would erase from
                // tasks_ while this loop walks over it.
                reply->disconnect(this);
                reply->abort();
            }
        }
    }
    tasks_.clear(); // unsaved files are discarded
}

bool ModelDownloader::isPresent(const QString& id) const
{
    const auto it = state_.constFind(id);
    return it != state_.cend() && downloadprogress::isDownloaded(*it);
}

void ModelDownloader::refresh()
{
    // Only sets entries to present and takes none away; that is left to deleteFile() and to a
    // transfer that fails or is cancelled.
    for (const QString& path : listDirectory(applicationSupportFolderPath())) {
        if (!path.endsWith(QLatin1String(".bin")) && !path.endsWith(QLatin1String(".gguf")))
            continue;
        if (const auto m = catalogue_.findByFileName(QFileInfo(path).fileName()))
            if (!isDownloading(m->id))
                setState(m->id, downloadprogress::downloaded);
    }
}

void ModelDownloader::setState(const QString& id, double value)
{
    const auto it = state_.constFind(id);
    // An equal value is dropped, so repeated calls of refresh() cause no signals for files already
    // known.
    if (it != state_.cend() && *it == value)
        return;
    state_.insert(id, value);
    emit entryChanged(id, true, value);
}

void ModelDownloader::removeState(const QString& id)
{
    if (state_.remove(id) == 0)
        return;
    emit entryChanged(id, false, 0.0);
}

void ModelDownloader::download(const Model& model, bool quiet)
{
    // Any entry stops the request, whether the model is present or still on its way, so a second
    // call cannot start a parallel transfer for the same id.
    if (progress(model.id) > 0) {
        qCDebug(lcModels).noquote() << QStringLiteral("Already downloading ") + model.name;
        return;
    }
    // Published before the checks below, so the id counts as requested at once; each early return
    // then replaces the value with 1.0 or removes it.
    setState(model.id, 0.01);
    if (QFileInfo::exists(model.localPath())) {
        qCDebug(lcModels).noquote() << QStringLiteral("Already downloaded ") + model.name;
        setState(model.id, downloadprogress::downloaded);
        return;
    }
    const QUrl fallback(model.fallbackDownloadURL());
    // QUrl accepts a relative address such as "host/file.bin" as valid, hence the separate test
    // for a scheme.
    if (!fallback.isValid() || fallback.scheme().isEmpty()) {
        qCCritical(lcModels).noquote() << QStringLiteral("Invalid download address for model ") + model.id;
        removeState(model.id);
        return;
    }
    auto task = std::make_unique<Task>();
    task->model = model;
    task->quiet = quiet;
    // Stays usable after the move below, since moving a unique_ptr does not move the object it
    // owns.
    Task* raw = task.get();
    tasks_[model.id] = std::move(task);

    const QUrl preferred = model.hostURL ? QUrl(*model.hostURL) : QUrl();
    if (!preferred.isValid() || preferred.scheme().isEmpty()) {
        startTransfer(model.id, fallback.toString());
        return;
    }
    // Probe the preferred address first; the makers' host serves every file.
    QNetworkRequest request(preferred);
    request.setTransferTimeout(transferTimeoutMs_);
    QNetworkReply* probe = network_->head(request);
    raw->probe = probe;
    const QString id = model.id;
    connect(probe, &QNetworkReply::finished, this, [this, id, probe, preferred, fallback] {
        probe->deleteLater();
        const auto it = tasks_.find(id);
        // A probe that the current task no longer names has no say: its task is gone, or the id
        // belongs to a newer one.
        if (it == tasks_.end() || it->second->probe != probe)
            return;
        it->second->probe = nullptr;
        // A cancel during the probe ends here, before a body is requested; finishTransfer() then
        // finds no reply and logs the cancellation.
        if (it->second->cancelled) {
            finishTransfer(id);
            return;
        }
        // Stricter than the transfer itself, which takes any 2xx status: everything but a plain
        // 200 leads to the fallback address.
        if (probe->error() == QNetworkReply::NoError && httpStatus(probe) == 200) {
            startTransfer(id, preferred.toString());
            return;
        }
        const QString why = probe->error() != QNetworkReply::NoError ? probe->errorString()
            : httpStatus(probe) != 0 ? QStringLiteral("HTTP status %1").arg(httpStatus(probe))
                                     : QStringLiteral("Unknown error");
        qCInfo(lcModels).noquote() << QStringLiteral("Error or file not found: ") + why;
        startTransfer(id, fallback.toString());
    });
}

void ModelDownloader::startTransfer(const QString& id, const QString& address)
{
    const auto it = tasks_.find(id);
    if (it == tasks_.end())
        return;
    Task* task = it->second.get();
    task->file = std::make_unique<QSaveFile>(task->model.localPath());
    // The transfer ends before a request exists. finishTransfer() looks at writeFailed first, so
    // the missing reply does not hide the reason.
    if (!task->file->open(QIODevice::WriteOnly)) {
        task->writeFailed = true;
        task->writeError = task->file->errorString();
        finishTransfer(id);
        return;
    }
    QNetworkRequest request{QUrl(address)};
    request.setRawHeader("Accept-Encoding", "identity"); // the length announced is the file's
    request.setTransferTimeout(transferTimeoutMs_);
    QNetworkReply* reply = network_->get(request);
    task->reply = reply;

    task->progressTimer = std::make_unique<QTimer>();
    task->progressTimer->setSingleShot(true);
    // Reads the counters when it runs, not when it is scheduled, so a delayed publication shows
    // the latest bytes. The captured task pointer stays valid because finishTransfer() destroys
    // the timer before the task.
    auto publish = [this, id, task] {
        if (task->cancelled)
            return;
        task->sincePublished.start();
        setState(id, transferProgress(task->received, task->expected));
    };
    connect(task->progressTimer.get(), &QTimer::timeout, this, publish);
    // Moves what has arrived from the reply to the file. It runs on each readyRead and once more
    // at the end.
    auto drain = [task, reply, publish] {
        if (!reply->isOpen())
            return; // aborted
        // Read before the status is tested, so that a refused body is emptied from the reply's
        // buffer instead of piling up there.
        const QByteArray data = reply->readAll();
        if (task->writeFailed || !isSuccessStatus(httpStatus(reply)))
            return; // an error page is never written into the model file
        task->received += data.size();
        if (task->file->write(data) != data.size()) {
            task->writeFailed = true;
            task->writeError = task->file->errorString();
            // May run finishTransfer() at once and free the task, so the lambda must return
            // without touching it again.
            reply->abort();
            return;
        }
        // A pending timer will publish these bytes too; restarting it on each packet would keep
        // pushing the publication back.
        if (data.isEmpty() || task->progressTimer->isActive())
            return;
        // If the last publication was 30 ms ago, the timer runs for the remaining 70 ms; after 250
        // ms, or before any publication, the value goes out at once.
        const qint64 since = task->sincePublished.isValid() ? task->sincePublished.elapsed() : kProgressIntervalMs;
        if (since >= kProgressIntervalMs)
            publish();
        else
            task->progressTimer->start(int(kProgressIntervalMs - since));
    };
    connect(reply, &QNetworkReply::metaDataChanged, this, [task, reply] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        // With -1 the progress stays at 0.01 and the length check in finishTransfer() is skipped.
        task->expected = length.isValid() ? length.toLongLong() : -1;
    });
    connect(reply, &QIODevice::readyRead, this, drain);
    connect(reply, &QNetworkReply::finished, this, [this, id, drain] {
        // Bytes still buffered must be written and counted before finishTransfer() compares the
        // total with the announced length.
        drain();
        finishTransfer(id);
    });
}

void ModelDownloader::finishTransfer(const QString& id)
{
    const auto it = tasks_.find(id);
    if (it == tasks_.end())
        return;
    // Taken out of the map first, so a second call for this id returns at the lookup and the
    // refresh() at the end no longer sees a running download.
    std::unique_ptr<Task> task = std::move(it->second);
    tasks_.erase(it);
    // A publication still pending would otherwise overwrite the final state with a share below
    // 1.0.
    task->progressTimer.reset();
    QNetworkReply* reply = task->reply;
    if (reply)
        reply->deleteLater();
    const QString title = QStringLiteral("Error downloading ") + task->model.displayName() + QStringLiteral(" model");
    const bool quiet = task->quiet;
    auto showFailure = [quiet, title](const QString& message) {
        if (quiet)
            qCCritical(lcModels).noquote() << title + QStringLiteral(": ") + message;
        else
            showErrorAlert(title, message);
    };

    bool success = false;
    // The order of these tests matters. A failed write and a user's cancel both abort the reply,
    // which gives OperationCanceledError, so both must be ruled out before that code can be read
    // as a stall.
    if (task->writeFailed) {
        qCCritical(lcModels).noquote() << QStringLiteral("Error saving file: ") + task->writeError;
        showFailure(task->writeError);
    } else if (task->cancelled) {
        qCInfo(lcModels).noquote() << QStringLiteral("Cancelled");
    } else if (!reply) {
        qCCritical(lcModels).noquote() << QStringLiteral("Download of ") + task->model.id
                + QStringLiteral(" ended without a transfer");
    } else if (reply->error() == QNetworkReply::OperationCanceledError) {
        // Qt's transfer time-out ends a stalled reply with the code of an abort.
        showFailure(
            QStringLiteral("The download stalled: nothing arrived for %1 seconds.").arg(transferTimeoutMs_ / 1000.0));
    } else if (reply->error() != QNetworkReply::NoError) {
        showFailure(reply->errorString());
    } else if (!isSuccessStatus(httpStatus(reply))) {
        showFailure(QStringLiteral("The server answered with status %1.").arg(httpStatus(reply)));
    } else if (task->expected >= 0 && task->received != task->expected) {
        showFailure(QStringLiteral("The download ended after %1 of %2 bytes.").arg(task->received).arg(task->expected));
    } else if (!task->file->commit()) {
        const QString message = QStringLiteral("Error saving file: ") + task->file->errorString();
        // Lets go of the save file before the path is deleted. deleteFile() also removes the
        // entry, so the removeState() further down then finds nothing and emits nothing.
        task->file.reset();
        deleteFile(task->model);
        qCCritical(lcModels).noquote() << message;
    } else {
        success = true;
    }
    if (task->file)
        task->file->cancelWriting(); // drops the partial file; no effect after a commit
    task->file.reset();

    if (success) {
        // Set before the notification goes out, so that its listeners already find the model
        // present.
        setState(id, downloadprogress::downloaded);
        emit Notifications::hub().modelDownloadComplete();
    } else {
        removeState(id);
    }
    // After a failure or cancel the entry is gone; if a file with the final name is nevertheless
    // on disk, this marks it present again.
    refresh();
}

void ModelDownloader::cancel(const Model& model)
{
    const auto it = tasks_.find(model.id);
    if (it == tasks_.end() || isPresent(model.id))
        return;
    Task* task = it->second.get();
    // Must precede abort(), because the finished handler may run inside that call and reads the
    // flag.
    task->cancelled = true;
    // abort() may finish the task at once; nothing below touches it.
    if (QNetworkReply* probe = task->probe)
        probe->abort();
    else if (QNetworkReply* reply = task->reply)
        reply->abort();
}

void ModelDownloader::deleteFile(const Model& model)
{
    ::deleteFile(model.localPath());
    // The call above returns no result, so the entry is removed either way; a file that is still
    // there is marked again by the next refresh().
    removeState(model.id);
}
