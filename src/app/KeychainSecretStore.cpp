#include "app/KeychainSecretStore.h"

#include <QTimer>
#include <memory>

namespace sayloft::app {

namespace {

constexpr char kService[] = "sayloft";

SecretStore::Result convert(const KeychainResult& r)
{
    SecretStore::Result out;
    out.secret = r.secret;
    out.message = r.message;
    switch (r.status) {
    case KeychainResult::Status::ok: out.status = SecretStore::Status::ok; break;
    case KeychainResult::Status::notFound: out.status = SecretStore::Status::notFound; break;
    case KeychainResult::Status::unavailable:
    case KeychainResult::Status::timedOut: out.status = SecretStore::Status::unavailable; break;
    case KeychainResult::Status::failed: out.status = SecretStore::Status::failed; break;
    }
    return out;
}

} // namespace

void KeychainSecretStore::readSecret(const QString& account, QObject* context, Callback done)
{
    ++pendingReads_;
    keychain_.readSecret(kService, account, context, [this, done](const KeychainResult& r) {
        done(convert(r));
        readAnswered();
    });
}

void KeychainSecretStore::readAnswered()
{
    if (pendingReads_ > 0)
        --pendingReads_;
    if (pendingReads_ > 0)
        return;
    std::vector<std::function<void()>> waiters;
    waiters.swap(waiters_);
    for (auto& waiter : waiters)
        waiter();
}

void KeychainSecretStore::whenReadsAnswered(QObject* context, std::chrono::milliseconds limit,
                                            std::function<void()> done)
{
    if (pendingReads_ == 0) {
        done();
        return;
    }
    // Whichever comes first, the last answer or the limit, runs done; the other does nothing.
    auto once = std::make_shared<std::function<void()>>(std::move(done));
    QPointer<QObject> guard(context);
    auto fire = [once, guard] {
        if (!guard || !*once)
            return;
        auto call = std::move(*once);
        *once = {};
        call();
    };
    waiters_.push_back(fire);
    QTimer::singleShot(limit, context, fire);
}

void KeychainSecretStore::writeSecret(const QString& account, const QString& secret, QObject* context, Callback done)
{
    keychain_.writeSecret(kService, account, secret, context, [done](const KeychainResult& r) { done(convert(r)); });
}

void KeychainSecretStore::deleteSecret(const QString& account, QObject* context, Callback done)
{
    keychain_.deleteSecret(kService, account, context, [done](const KeychainResult& r) { done(convert(r)); });
}

} // namespace sayloft::app
