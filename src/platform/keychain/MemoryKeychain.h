/*
 * Declares a keychain whose contents, next failure and operation count a test can set or inspect
 * directly, while the code under test uses the ordinary Keychain calls.
 */
#pragma once

#include "platform/keychain/Keychain.h"

#include <QHash>
#include <QPair>
#include <optional>

// In-memory keychain for tests. failNext makes the next operation fail with the given status.
class MemoryKeychain : public Keychain {
public:
    void readSecret(const QString& service, const QString& account, QObject* context, Completion done) override;
    void writeSecret(const QString& service, const QString& account, const QString& secret, QObject* context,
                     Completion done) override;
    void deleteSecret(const QString& service, const QString& account, QObject* context, Completion done) override;

    // Holds one status, not a queue: a second call before the next operation replaces the first.
    void failNext(KeychainResult::Status status) { failNext_ = status; }
    std::optional<QString> storedSecret(const QString& service, const QString& account) const;
    void setStoredSecret(const QString& service, const QString& account, const QString& secret);
    int operationCount() const { return operations_; }

private:
    // The common end of the three operations; completions run from the event loop, so a test must
    // let it turn.
    void finish(QObject* context, Completion done, KeychainResult result);
    std::optional<KeychainResult::Status> takeFailure();

    // Keyed by service and account together.
    QHash<QPair<QString, QString>, QString> secrets_;
    std::optional<KeychainResult::Status> failNext_;
    int operations_ = 0;
};
