/*
 * Holds the account key in step with the keychain, builds signed headers from it and the device
 * identifier, and uses them to request a short-lived transcription key. Requests made while
 * loadAccountKey() is still reading wait in waiting_ and run once the keychain has answered,
 * whether or not it succeeded. Results reach the caller through completions that get either the
 * key or a DeepgramError whose kind names the step that failed.
 */
#include "engines/ServiceAccount.h"

#include "core/Logging.h"
#include "platform/crypto/Digest.h"
#include "settings/UserDefaults.h"

#include <QDateTime>
#include <QFile>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUuid>
#include <nlohmann/json.hpp>

namespace {

QMutex machineIDMutex;
QString machineIDPath = QStringLiteral("/etc/machine-id");

// Fixed application identifier mixed into the machine identifier, so the value sent is
// specific to this application and the raw machine identifier never leaves the machine.
constexpr char deviceIDContext[] = "sayloft.device-identifier.v1";

// Sixteen digest bytes give 32 hex digits, cut at 8, 12, 16 and 20 into the 8-4-4-4-12 groups of a
// UUID. Upper case matches the generated fallback in deviceIdentifier().
QString uuidShaped(const QByteArray& digest)
{
    const QString hex = crypto::lowerHex(digest.left(16)).toUpper();
    return hex.mid(0, 8) + QLatin1Char('-') + hex.mid(8, 4) + QLatin1Char('-') + hex.mid(12, 4) + QLatin1Char('-')
        + hex.mid(16, 4) + QLatin1Char('-') + hex.mid(20, 12);
}

} // namespace

QString DeepgramError::description() const
{
    switch (kind) {
    case Kind::serializationError:
        return QStringLiteral("The transcription key answer could not be read: %1").arg(message);
    case Kind::requestError: return QStringLiteral("The transcription key answer was empty");
    case Kind::invalidStatusCode:
        // requestShortlivedKey() uses status 0 when no HTTP answer came, and message then holds
        // the network error.
        if (statusCode == 0)
            return QStringLiteral("Could not reach the transcription key service: %1").arg(message);
        return QStringLiteral("The transcription key service answered %1: %2").arg(statusCode).arg(message);
    case Kind::missingAPIKey: return QStringLiteral("The transcription key answer held no key");
    case Kind::missingAccountKey: return ServiceAccount::missingAccountKeyMessage();
    }
    return message;
}

ServiceAccount::ServiceAccount(Keychain& keychain, QObject* parent)
    : QObject(parent)
    , keychain_(keychain)
{
}

void ServiceAccount::loadAccountKey()
{
    // Set before the read starts, so that accountKeyAnswered() can clear it however soon the
    // answer comes.
    loading_ = true;
    keychain_.readSecret(QString::fromLatin1(keychainService), QString::fromLatin1(keychainAccount), this,
                         [this](const KeychainResult& result) {
                             // A missing entry is a normal answer, not a failure. On other errors
                             // accountKey_ keeps its previous value.
                             if (result.ok() || result.status == KeychainResult::Status::notFound) {
                                 accountKey_ = result.secret.trimmed();
                                 emit accountKeyChanged();
                             } else {
                                 qCCritical(lcEngines).noquote() << "Could not read the account key:" << result.message;
                                 emit keychainFailed(result.message);
                             }
                             // Runs after either outcome, and after accountKey_ is updated, so
                             // waiting requests see the new key and none stays stuck after an
                             // error.
                             accountKeyAnswered();
                         });
}

void ServiceAccount::accountKeyAnswered()
{
    loading_ = false;
    std::vector<std::function<void()>> waiting;
    // The list is moved out first, so a request that adds to waiting_ while this loop runs cannot
    // disturb the iteration. loading_ is already false, so such a call normally runs at once.
    waiting.swap(waiting_);
    for (auto& request : waiting)
        request();
}

void ServiceAccount::setAccountKey(const QString& key, std::function<void(const KeychainResult&)> done)
{
    const QString trimmed = key.trimmed();
    // accountKey_ changes only once the keychain confirms, so after a failed write the key in use
    // is still the earlier one. done is called in both cases, after the signal.
    auto finish = [this, trimmed, done = std::move(done)](const KeychainResult& result) {
        if (result.ok()) {
            accountKey_ = trimmed;
            emit accountKeyChanged();
        } else {
            qCCritical(lcEngines).noquote() << "Could not store the account key:" << result.message;
            emit keychainFailed(result.message);
        }
        if (done)
            done(result);
    };
    const QString service = QString::fromLatin1(keychainService);
    const QString account = QString::fromLatin1(keychainAccount);
    // A key that is empty or only white space removes the stored entry.
    if (trimmed.isEmpty())
        keychain_.deleteSecret(service, account, this, std::move(finish));
    else
        keychain_.writeSecret(service, account, trimmed, this, std::move(finish));
}

void ServiceAccount::setMachineIDPath(const QString& path)
{
    QMutexLocker lock(&machineIDMutex);
    // Nothing caches the identifier, so the next deviceIdentifier() call reads the new path.
    machineIDPath = path;
}

QString ServiceAccount::deviceIdentifier()
{
    QString path;
    {
        // Held only while the path is copied, so the file is read outside the lock.
        QMutexLocker lock(&machineIDMutex);
        path = machineIDPath;
    }
    QFile file(path);
    QByteArray machineID;
    if (file.open(QIODevice::ReadOnly))
        machineID = file.read(256).trimmed();
    // The machine identifier is the HMAC key and the fixed context its message, so the same
    // machine gives the same value each time. Changing the context would give every device a new
    // identifier.
    if (!machineID.isEmpty())
        return uuidShaped(crypto::hmacSha256(machineID, QByteArray(deviceIDContext)));

    qCDebug(lcEngines).noquote() << "Could not get Device UUID, falling back to generated";
    auto& defaults = UserDefaults::current();
    const QString key = QString::fromLatin1(SettingsKey::installationID);
    QString installation = defaults.stringValue(key);
    // The generated identifier is stored, so later calls return the same one instead of a new
    // device each time.
    if (installation.isEmpty()) {
        installation = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        defaults.setValue(key, installation);
    }
    return installation;
}

QString ServiceAccount::signRequestBody(const QByteArray& data)
{
    const QString signingKey = UserDefaults::current().stringValue(QString::fromLatin1(SettingsKey::serviceSigningKey));
    return crypto::lowerHex(crypto::hmacSha256(signingKey.toUtf8(), data));
}

HttpHeaders ServiceAccount::serviceAuthHeaders() const
{
    // The signature covers the identifier and the key joined without a separator, so both headers
    // must carry exactly the strings that were signed. Reading each value once into a local
    // guarantees that.
    const QString id = deviceIdentifier();
    const QString license = accountKey_.trimmed();
    HttpHeaders headers;
    headers.append({QByteArrayLiteral("X-ID"), id.toUtf8()});
    headers.append({QByteArrayLiteral("X-License"), license.toUtf8()});
    headers.append({QByteArrayLiteral("X-Signature"), signRequestBody((id + license).toUtf8()).toLatin1()});
    return headers;
}

QString ServiceAccount::missingAccountKeyMessage()
{
    return QStringLiteral("No Sayloft account key is stored (keyring entry \"%1\" / \"%2\"); the built-in cloud "
                          "models are served through the Sayloft service and need it. To use your own API key "
                          "instead, add a custom cloud model in Settings → AI Models and choose it in the mode.")
        .arg(QString::fromLatin1(keychainService), QString::fromLatin1(keychainAccount));
}

void ServiceAccount::whenAccountKeyRead(std::function<void()> done)
{
    // With no read in progress the callback runs inside this call; otherwise accountKeyAnswered()
    // runs it later.
    if (!loading_) {
        done();
        return;
    }
    // The keychain answers within its own time-out.
    waiting_.push_back(std::move(done));
}

void ServiceAccount::getDeepgramShortlivedKey(KeyCompletion done)
{
    // The lambda is mutable so that the completion can be moved on when it runs.
    whenAccountKeyRead([this, done = std::move(done)]() mutable { requestShortlivedKey(std::move(done)); });
}

void ServiceAccount::requestShortlivedKey(KeyCompletion done)
{
    if (accountKey_.trimmed().isEmpty()) {
        // The service refuses a request without a key: none is sent.
        QMetaObject::invokeMethod(
            this,
            [done = std::move(done)] {
                done(DeepgramError{DeepgramError::Kind::missingAccountKey, 0, {}});
            },
            Qt::QueuedConnection);
        return;
    }
    // Taken after any wait for the keychain, so the logged time covers the request alone.
    const qint64 start = QDateTime::currentMSecsSinceEpoch();
    QNetworkRequest request(
        QUrl(cloudhost::baseAddress(cloudhost::storedHost(SettingsKey::sayloftServiceHost), QStringLiteral("https"))
             + QStringLiteral("/deepgram/v1/key")));
    cloudhost::prepare(request, serviceAuthHeaders());
    QNetworkReply* reply = cloudhost::network().post(request, QByteArray());
    // With this object as parent and as connection context, destroying it also drops a running
    // request, and done is then not called.
    reply->setParent(this);
    connect(reply, &QNetworkReply::finished, this, [reply, start, done = std::move(done)] {
        // The reply is still emitting its signal, so deletion is left to the event loop and the
        // reads below stay valid.
        reply->deleteLater();
        const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        const QByteArray body = reply->readAll();
        // No status means no HTTP answer arrived, for example when the connection failed. An HTTP
        // error does have a status and is handled below, where its body can supply the message.
        if (!statusAttribute.isValid()) {
            DeepgramError error{DeepgramError::Kind::invalidStatusCode, 0, reply->errorString()};
            done(error);
            return;
        }
        const int status = statusAttribute.toInt();
        if (status < 200 || status > 299) {
            done(DeepgramError{DeepgramError::Kind::invalidStatusCode, status,
                               cloudhost::errorMessageFromBody(body, status)});
            return;
        }
        if (body.isEmpty()) {
            done(DeepgramError{DeepgramError::Kind::requestError, status, QString()});
            return;
        }
        auto json = nlohmann::json::parse(body.constBegin(), body.constEnd(), nullptr, false);
        if (json.is_discarded()) {
            done(DeepgramError{DeepgramError::Kind::serializationError, status, QStringLiteral("not JSON")});
            return;
        }
        // Valid JSON of another shape, such as [] or {"key": 5}, falls through to missingAPIKey.
        // The object check comes first because the lookup by name only makes sense there.
        if (json.is_object()) {
            auto key = json.find("key");
            if (key != json.end() && key->is_string()) {
                qCDebug(lcEngines).noquote() << QStringLiteral("Getting Deepgram API key took %1ms")
                                                    .arg(QDateTime::currentMSecsSinceEpoch() - start);
                done(QString::fromStdString(key->get<std::string>()));
                return;
            }
        }
        done(DeepgramError{DeepgramError::Kind::missingAPIKey, status, QString()});
    });
}
