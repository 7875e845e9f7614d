#pragma once

#include "models/SecretStore.h"
#include "platform/keychain/Keychain.h"

#include <QObject>
#include <QPointer>
#include <chrono>
#include <functional>
#include <vector>

namespace sayloft::app {

// The custom models' keys in the desktop keychain, under the service "sayloft".
class KeychainSecretStore final : public SecretStore {
public:
    explicit KeychainSecretStore(Keychain& keychain)
        : keychain_(keychain)
    {
    }
    void readSecret(const QString& account, QObject* context, Callback done) override;
    void writeSecret(const QString& account, const QString& secret, QObject* context, Callback done) override;
    void deleteSecret(const QString& account, QObject* context, Callback done) override;

    // done runs on context's thread once every read asked for so far has been answered
    // (and its answer handed on), or after limit at the latest.
    void whenReadsAnswered(QObject* context, std::chrono::milliseconds limit, std::function<void()> done);
    int pendingReads() const { return pendingReads_; }

private:
    void readAnswered();

    Keychain& keychain_;
    int pendingReads_ = 0;
    std::vector<std::function<void()>> waiters_;
};

} // namespace sayloft::app
