#pragma once

#include "core/ServiceLocator.h"

#include <QObject>
#include <QString>
#include <chrono>
#include <functional>

// Outcome of one keychain operation.
struct KeychainResult {
    enum class Status {
        ok,
        notFound, // no secret stored under that service and account
        unavailable, // no keyring answers (no Secret Service, or access denied)
        timedOut, // the keyring did not answer in time (a locked keyring never answers)
        failed, // anything else; message says what
    };
    Status status = Status::failed;
    QString secret; // the secret read; empty for writes and deletes
    QString message; // why it failed; never contains the secret

    bool ok() const { return status == Status::ok; }
};

// Secrets addressed by service and account. Operations are asynchronous: each completes
// exactly once, on the main thread, after the call has returned. When context is destroyed
// first, the completion is dropped.
// current() gives the process-wide keychain, the Secret Service backend unless a test installed another.
class Keychain : public ServiceLocator<Keychain> {
public:
    using Completion = std::function<void(const KeychainResult&)>;
    virtual ~Keychain() = default;

    virtual void readSecret(const QString& service, const QString& account, QObject* context, Completion done) = 0;
    virtual void writeSecret(const QString& service, const QString& account, const QString& secret, QObject* context,
                             Completion done)
        = 0;
    // Deleting a secret that is not stored completes with ok.
    virtual void deleteSecret(const QString& service, const QString& account, QObject* context, Completion done) = 0;

    static QString describe(KeychainResult::Status status);

private:
    friend ServiceLocator<Keychain>;
    static Keychain& standard(); // the Secret Service backend
};

// The desktop keyring over D-Bus Secret Service. Never falls back to a plain file.
class SecretServiceKeychain : public Keychain {
public:
    explicit SecretServiceKeychain(std::chrono::milliseconds timeout = std::chrono::seconds(10));

    void readSecret(const QString& service, const QString& account, QObject* context, Completion done) override;
    void writeSecret(const QString& service, const QString& account, const QString& secret, QObject* context,
                     Completion done) override;
    void deleteSecret(const QString& service, const QString& account, QObject* context, Completion done) override;

    std::chrono::milliseconds timeout() const { return timeout_; }

private:
    std::chrono::milliseconds timeout_;
};
