/*
 * Carries out keychain operations as QtKeychain jobs and reports them as KeychainResult. Each
 * operation creates a job, sets the account as its key and passes it to runJob(), which starts it
 * alongside a timer. Whichever ends first completes the shared Pending; the other then finds it
 * finished and does nothing. Reading adds a step that fetches the secret on success, and deleting
 * wraps the completion to change one outcome.
 */
#include "platform/keychain/Keychain.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <memory>
#include <qt6keychain/keychain.h>

namespace {

KeychainResult resultOf(const QKeychain::Job& job)
{
    KeychainResult result;
    switch (job.error()) {
    // Returns early so that message stays empty on success.
    case QKeychain::NoError: result.status = KeychainResult::Status::ok; return result;
    case QKeychain::EntryNotFound: result.status = KeychainResult::Status::notFound; break;
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented:
    case QKeychain::AccessDenied:
    case QKeychain::AccessDeniedByUser: result.status = KeychainResult::Status::unavailable; break;
    default: result.status = KeychainResult::Status::failed; break;
    }
    // The backend's own text is preferred, being more specific than the general description.
    result.message = job.errorString().isEmpty() ? Keychain::describe(result.status) : job.errorString();
    return result;
}

// Runs one QtKeychain job with a time-out. A job that never answers (locked keyring) is left
// to itself: QtKeychain still owns callbacks into it, so it is not deleted under them.
void runJob(QKeychain::Job* job, std::chrono::milliseconds timeout, QObject* context, Keychain::Completion done,
            std::function<void(KeychainResult&, QKeychain::Job&)> onSuccess = {})
{
    // Shared by the job's handler and the timer's, and kept alive until both have let go of it.
    struct Pending {
        bool finished = false;
        QPointer<QObject> context;
        bool hadContext = false;
        Keychain::Completion done;
        void complete(const KeychainResult& result)
        {
            if (finished)
                return;
            // Set before done runs: if done spins an event loop, the other handler may fire inside
            // it and must not complete again.
            finished = true;
            if (hadContext && !context)
                return;
            if (done)
                done(result);
        }
    };
    auto pending = std::make_shared<Pending>();
    pending->context = context;
    pending->hadContext = context != nullptr;
    pending->done = std::move(done);

    // The job deletes itself after finishing, so the handler below must take all it needs from it
    // before returning.
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    // The receiver is the application, not context, which puts the handler on the main thread;
    // complete() checks whether context still exists.
    QObject::connect(job, &QKeychain::Job::finished, QCoreApplication::instance(),
                     [pending, onSuccess](QKeychain::Job* finishedJob) {
                         KeychainResult result = resultOf(*finishedJob);
                         if (result.ok() && onSuccess)
                             onSuccess(result, *finishedJob);
                         pending->complete(result);
                     });
    // The timer is never cancelled. With 10 s, a job answering at 2 s completes then and the timer
    // does nothing at 10 s; one answering at 12 s is ignored, as timedOut was already reported.
    // The job is not stopped either, so a write that timed out may still take effect.
    QTimer::singleShot(timeout, QCoreApplication::instance(), [pending] {
        KeychainResult result;
        result.status = KeychainResult::Status::timedOut;
        result.message = Keychain::describe(result.status);
        pending->complete(result);
    });
    // Started last, once both handlers are in place.
    job->start();
}

} // namespace

Keychain& Keychain::standard()
{
    // Built on the first call, with the default time-out of 10 seconds.
    static SecretServiceKeychain secretService;
    return secretService;
}

QString Keychain::describe(KeychainResult::Status status)
{
    switch (status) {
    case KeychainResult::Status::ok: return QStringLiteral("OK");
    case KeychainResult::Status::notFound: return QStringLiteral("No secret is stored for this account");
    case KeychainResult::Status::unavailable: return QStringLiteral("No keyring is available (Secret Service)");
    case KeychainResult::Status::timedOut:
        return QStringLiteral("The keyring did not answer in time; it may be locked");
    // Leaves the switch for the general text below. Without a default label, compilers can warn
    // when a new status is not handled.
    case KeychainResult::Status::failed: break;
    }
    return QStringLiteral("The keyring operation failed");
}

SecretServiceKeychain::SecretServiceKeychain(std::chrono::milliseconds timeout)
    : timeout_(timeout)
{
}

void SecretServiceKeychain::readSecret(const QString& service, const QString& account, QObject* context,
                                       Completion done)
{
    auto* job = new QKeychain::ReadPasswordJob(service);
    job->setKey(account);
    // The cast holds because runJob() passes back the very job it was given, and only after
    // success.
    runJob(job, timeout_, context, std::move(done), [](KeychainResult& result, QKeychain::Job& finished) {
        result.secret = static_cast<QKeychain::ReadPasswordJob&>(finished).textData();
    });
}

void SecretServiceKeychain::writeSecret(const QString& service, const QString& account, const QString& secret,
                                        QObject* context, Completion done)
{
    auto* job = new QKeychain::WritePasswordJob(service);
    job->setKey(account);
    job->setTextData(secret);
    runJob(job, timeout_, context, std::move(done));
}

void SecretServiceKeychain::deleteSecret(const QString& service, const QString& account, QObject* context,
                                         Completion done)
{
    auto* job = new QKeychain::DeletePasswordJob(service);
    job->setKey(account);
    // The wrapper is never empty, so Pending always calls it; an empty done has to be caught here,
    // since calling it would throw.
    runJob(job, timeout_, context, [done = std::move(done)](const KeychainResult& result) {
        if (!done)
            return;
        if (result.status == KeychainResult::Status::notFound) {
            // A fresh result, so the message of notFound does not travel with an ok.
            KeychainResult ok;
            ok.status = KeychainResult::Status::ok;
            done(ok);
            return;
        }
        done(result);
    });
}
