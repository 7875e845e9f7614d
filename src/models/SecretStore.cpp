/*
 * Reads, writes and deletes secrets in a hash in memory, or refuses every request as unavailable,
 * and reports each outcome through a queued callback. The hash is read or changed during the call
 * itself and only the answer waits for the event loop, so calls in a row take effect in call order
 * before their answers are needed.
 */
#include "models/SecretStore.h"

#include <QMetaObject>
#include <QPointer>

namespace {
const QString kUnavailable = QStringLiteral("No keychain service is available");

void queue(QObject* context, SecretStore::Callback done, SecretStore::Result result)
{
    // Drops only the answer: a write or delete has already changed the hash by now.
    if (!context || !done)
        return;
    // Checked again on delivery, as context may be destroyed while the answer is queued.
    QPointer<QObject> guard(context);
    QMetaObject::invokeMethod(
        context,
        [guard, done = std::move(done), result = std::move(result)] {
            if (guard)
                done(result);
        },
        Qt::QueuedConnection);
}
} // namespace

void MemorySecretStore::answer(QObject* context, Callback done, Result result)
{
    queue(context, std::move(done), std::move(result));
}

void MemorySecretStore::readSecret(const QString& account, QObject* context, Callback done)
{
    if (!available_)
        return answer(context, std::move(done), {Status::unavailable, {}, kUnavailable});
    const auto it = secrets_.constFind(account);
    // Presence decides, not the text: an empty stored secret still answers ok.
    if (it == secrets_.cend())
        return answer(context, std::move(done), {Status::notFound, {}, QStringLiteral("Not found")});
    answer(context, std::move(done), {Status::ok, *it, {}});
}

void MemorySecretStore::writeSecret(const QString& account, const QString& secret, QObject* context, Callback done)
{
    if (!available_)
        return answer(context, std::move(done), {Status::unavailable, {}, kUnavailable});
    secrets_.insert(account, secret);
    answer(context, std::move(done), {Status::ok, {}, {}});
}

void MemorySecretStore::deleteSecret(const QString& account, QObject* context, Callback done)
{
    if (!available_)
        return answer(context, std::move(done), {Status::unavailable, {}, kUnavailable});
    // A second delete of the same account answers notFound, here without a message.
    const bool had = secrets_.remove(account) > 0;
    answer(context, std::move(done), {had ? Status::ok : Status::notFound, {}, {}});
}

void UnavailableSecretStore::readSecret(const QString&, QObject* context, Callback done)
{
    queue(context, std::move(done), {Status::unavailable, {}, kUnavailable});
}

void UnavailableSecretStore::writeSecret(const QString&, const QString&, QObject* context, Callback done)
{
    queue(context, std::move(done), {Status::unavailable, {}, kUnavailable});
}

void UnavailableSecretStore::deleteSecret(const QString&, QObject* context, Callback done)
{
    queue(context, std::move(done), {Status::unavailable, {}, kUnavailable});
}
