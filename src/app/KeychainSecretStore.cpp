/*
 * Forwards the reading, writing and deleting of a secret to the Keychain under one fixed service
 * name. Each answer passes through convert(), which turns the keychain's result into the store's
 * own type just before done runs.
 */
#include "app/KeychainSecretStore.h"

namespace sayloft::app {

namespace {

// Reads, writes and deletes must share this name, or an entry written by one would not be found by
// the others.
constexpr char kService[] = "sayloft";

SecretStore::Result convert(const KeychainResult& r)
{
    SecretStore::Result out;
    out.secret = r.secret;
    out.message = r.message;
    // A timeout has no status of its own in the store and is told as unavailable. notFound stays
    // apart from failed, so that a caller can tell an absent key from an error.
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
    keychain_.readSecret(kService, account, context, [done](const KeychainResult& r) { done(convert(r)); });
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
