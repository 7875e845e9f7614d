#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <functional>

// Where the API keys of custom cloud models are kept (the desktop's keychain). Every
// call answers later, on the main thread, through its callback, unless context is gone.
class SecretStore {
public:
    enum class Status {
        ok,
        notFound, // nothing stored under the account
        unavailable, // no keychain service answers
        failed,
    };
    struct Result {
        Status status = Status::ok;
        QString secret; // read: the stored secret
        QString message; // a failure's description
    };
    using Callback = std::function<void(const Result&)>;

    virtual ~SecretStore() = default;
    virtual void readSecret(const QString& account, QObject* context, Callback done) = 0;
    virtual void writeSecret(const QString& account, const QString& secret, QObject* context, Callback done) = 0;
    virtual void deleteSecret(const QString& account, QObject* context, Callback done) = 0;
};

// An in-memory keychain: answers queued on the event loop; can play an absent service.
class MemorySecretStore : public SecretStore {
public:
    void readSecret(const QString& account, QObject* context, Callback done) override;
    void writeSecret(const QString& account, const QString& secret, QObject* context, Callback done) override;
    void deleteSecret(const QString& account, QObject* context, Callback done) override;

    void setAvailable(bool available) { available_ = available; }
    const QHash<QString, QString>& secrets() const { return secrets_; }
    void setSecret(const QString& account, const QString& secret) { secrets_.insert(account, secret); }

private:
    void answer(QObject* context, Callback done, Result result);

    QHash<QString, QString> secrets_;
    bool available_ = true;
};

// The store used when none is bound: every call fails as "unavailable".
class UnavailableSecretStore : public SecretStore {
public:
    void readSecret(const QString& account, QObject* context, Callback done) override;
    void writeSecret(const QString& account, const QString& secret, QObject* context, Callback done) override;
    void deleteSecret(const QString& account, QObject* context, Callback done) override;
};
