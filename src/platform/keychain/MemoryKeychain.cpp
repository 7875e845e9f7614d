/*
 * Answers keychain operations from a hash while keeping the asynchronous contract. Each operation
 * takes any armed failure first, otherwise does its work on secrets_ at once, and hands the result
 * to finish(), which delays only the completion. A change is therefore visible to storedSecret()
 * before the completion runs. storedSecret() and setStoredSecret() go round this path: they
 * neither count as operations nor use up a failure.
 */
#include "platform/keychain/MemoryKeychain.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

void MemoryKeychain::finish(QObject* context, Completion done, KeychainResult result)
{
    // Counted when the operation is issued, failed ones included, even if its completion is later
    // dropped.
    ++operations_;
    QPointer<QObject> guard(context);
    // A null guard alone could mean either no context or a destroyed one; only the second drops
    // the completion.
    const bool hadContext = context != nullptr;
    // Completes later on the main thread, as the real keyring does.
    QTimer::singleShot(0, QCoreApplication::instance(), [guard, hadContext, done = std::move(done), result] {
        if (hadContext && !guard)
            return;
        if (done)
            done(result);
    });
}

std::optional<KeychainResult::Status> MemoryKeychain::takeFailure()
{
    // Copied and cleared together, so one failNext() affects a single operation.
    auto failure = failNext_;
    failNext_.reset();
    return failure;
}

void MemoryKeychain::readSecret(const QString& service, const QString& account, QObject* context, Completion done)
{
    KeychainResult result;
    // An armed failure wins even when the secret is stored.
    if (auto failure = takeFailure()) {
        result.status = *failure;
        result.message = describe(*failure);
    } else if (auto it = secrets_.constFind({service, account}); it != secrets_.constEnd()) {
        result.status = KeychainResult::Status::ok;
        result.secret = *it;
    } else {
        result.status = KeychainResult::Status::notFound;
        result.message = describe(result.status);
    }
    finish(context, std::move(done), result);
}

void MemoryKeychain::writeSecret(const QString& service, const QString& account, const QString& secret,
                                 QObject* context, Completion done)
{
    KeychainResult result;
    // A failed write leaves the earlier secret as it was.
    if (auto failure = takeFailure()) {
        result.status = *failure;
        result.message = describe(*failure);
    } else {
        secrets_.insert({service, account}, secret);
        result.status = KeychainResult::Status::ok;
    }
    finish(context, std::move(done), result);
}

void MemoryKeychain::deleteSecret(const QString& service, const QString& account, QObject* context, Completion done)
{
    KeychainResult result;
    if (auto failure = takeFailure()) {
        result.status = *failure;
        result.message = describe(*failure);
    } else {
        // Removing an absent key does nothing, so the result is ok either way, as Keychain
        // promises.
        secrets_.remove({service, account});
        result.status = KeychainResult::Status::ok;
    }
    finish(context, std::move(done), result);
}

// Tells an absent secret (nullopt) from one stored as an empty string.
std::optional<QString> MemoryKeychain::storedSecret(const QString& service, const QString& account) const
{
    auto it = secrets_.constFind({service, account});
    if (it == secrets_.constEnd())
        return std::nullopt;
    return *it;
}

void MemoryKeychain::setStoredSecret(const QString& service, const QString& account, const QString& secret)
{
    secrets_.insert({service, account}, secret);
}
