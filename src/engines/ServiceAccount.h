#pragma once

#include "engines/CloudHosts.h"
#include "core/Result.h"
#include "core/Transcript.h"
#include "platform/keychain/Keychain.h"

#include <QObject>
#include <QString>
#include <functional>
#include <vector>

// Why a short-lived transcription key could not be had.
struct DeepgramError {
    enum class Kind {
        serializationError, // the answer is not JSON
        requestError, // a success status without a body
        invalidStatusCode, // no HTTP answer, or a status outside 200-299
        missingAPIKey, // JSON without a text under "key"
        missingAccountKey, // no account key is stored: nothing was sent
    };
    Kind kind = Kind::invalidStatusCode;
    int statusCode = 0; // the HTTP status, 0 when there was no answer
    QString message;

    QString description() const;
};

// Keeps the user's account key for the makers' service (in the keychain, never in a file
// or a log), signs requests to that service and issues short-lived transcription keys.
class ServiceAccount : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool hasAccountKey READ hasAccountKey NOTIFY accountKeyChanged)
public:
    static constexpr char keychainService[] = "sayloft";
    static constexpr char keychainAccount[] = "accountKey";

    explicit ServiceAccount(Keychain& keychain = Keychain::current(), QObject* parent = nullptr);

    // Reads the account key from the keychain; accountKeyChanged follows, or keychainFailed.
    void loadAccountKey();
    // Stores the key (trimmed) in the keychain and keeps it; done gets the keychain's answer.
    void setAccountKey(const QString& key, std::function<void(const KeychainResult&)> done = {});
    bool hasAccountKey() const { return !accountKey_.isEmpty(); }

    // "X-ID", "X-License", "X-Signature", built anew on each call. Any thread.
    HttpHeaders serviceAuthHeaders() const;
    // HMAC-SHA256 of data under the signing key, 64 lower-case hexadecimal digits. Any thread.
    static QString signRequestBody(const QByteArray& data);

    // This installation's device identifier: an application-specific hash of the machine
    // identifier, shaped as a UUID; a generated and stored identifier when there is none.
    static QString deviceIdentifier();
    // Where the machine identifier is read from (tests point it elsewhere).
    static void setMachineIDPath(const QString& path);

    // POSTs to the makers' service for a short-lived Deepgram key; done runs on the main thread.
    // While the account key is still being read from the keychain the request waits for it.
    using KeyCompletion = std::function<void(const Result<QString, DeepgramError>&)>;
    void getDeepgramShortlivedKey(KeyCompletion done);
    bool isLoadingAccountKey() const { return loading_; }
    // done runs once the keychain has answered the account key's read (at once when it has).
    void whenAccountKeyRead(std::function<void()> done);
    // What a request to the makers' service without an account key is told.
    static QString missingAccountKeyMessage();

signals:
    void accountKeyChanged();
    void keychainFailed(const QString& message);

private:
    void requestShortlivedKey(KeyCompletion done);
    void accountKeyAnswered();

    Keychain& keychain_;
    QString accountKey_;
    bool loading_ = false;
    std::vector<std::function<void()>> waiting_;
};
