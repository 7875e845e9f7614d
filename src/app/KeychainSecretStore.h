#pragma once

#include "models/SecretStore.h"
#include "platform/keychain/Keychain.h"

#include <QObject>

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

private:
    Keychain& keychain_;
};

} // namespace sayloft::app
