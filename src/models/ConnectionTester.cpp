/*
 * Checks whether a provider accepts a key by sending one small request and reducing the outcome to
 * a boolean. testConnection picks address, headers and method from the provider id, then passes
 * them to the GET or POST sender. Both senders build the request with makeRequest and report from
 * the reply's finished signal. Nothing but the network manager outlives a call, so tests that
 * overlap do not affect each other.
 */
#include "models/ConnectionTester.h"

#include "core/Logging.h"
#include "engines/CloudHosts.h"
#include "engines/IntelligenceProvider.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <nlohmann/json.hpp>

namespace {

// Qt aborts a transfer when no bytes move for this long; the abort also ends in finished, so the
// callback still gets its answer.
constexpr int kTimeoutMs = 60'000;

// The provider's own host, the one its models' requests go to.
QUrl endpoint(const IntelligenceProvider& provider, const char* path)
{
    // Ollama is addressed over plain http, the other providers over https.
    const QString scheme
        = provider.id == IntelligenceProvider::ollama().id ? QStringLiteral("http") : QStringLiteral("https");
    return QUrl(cloudhost::baseAddress(provider.host, scheme) + QString::fromLatin1(path));
}

QNetworkRequest makeRequest(const QUrl& url, const QMap<QByteArray, QByteArray>& headers)
{
    QNetworkRequest request(url);
    request.setTransferTimeout(kTimeoutMs);
    for (auto it = headers.cbegin(); it != headers.cend(); ++it)
        request.setRawHeader(it.key(), it.value());
    return request;
}

} // namespace

ConnectionTester::ConnectionTester(QObject* parent)
    : QObject(parent)
    , network_(new QNetworkAccessManager(this))
{
}

QByteArray ConnectionTester::anthropicTestBody()
{
    // One output token keeps the request cheap. The named model must be one the provider serves,
    // since an error about the model fails the test just like an error about the key.
    const nlohmann::json body{
        {"model", "claude-3-haiku-20240307"},
        {"max_tokens", 1},
        {"messages", nlohmann::json::array({{{"role", "user"}, {"content", "Test"}}})},
    };
    return QByteArray::fromStdString(body.dump());
}

void ConnectionTester::testConnection(const QString& providerID, const QString& apiKey, ResultCallback done)
{
    const QByteArray bearer = QByteArrayLiteral("Bearer ") + apiKey.toUtf8();
    if (providerID == QLatin1String("openai")) {
        testGetRequest(endpoint(IntelligenceProvider::openai(), "/v1/models"), {{"Authorization", bearer}},
                       std::move(done));
    } else if (providerID == QLatin1String("groq")) {
        testGetRequest(endpoint(IntelligenceProvider::groq(), "/openai/v1/models"), {{"Authorization", bearer}},
                       std::move(done));
    } else if (providerID == QLatin1String("ollama")) {
        testGetRequest(endpoint(IntelligenceProvider::ollama(), "/api/tags"), {}, std::move(done));
    } else if (providerID == QLatin1String("anthropic")) {
        testPostRequest(
            endpoint(IntelligenceProvider::anthropic(), "/v1/messages"),
            {{"x-api-key", apiKey.toUtf8()}, {"content-type", "application/json"}, {"anthropic-version", "2023-06-01"}},
            anthropicTestBody(), std::move(done));
    } else if (done) {
        // An unknown id sends no request. The zero timer delays the answer until testConnection
        // has returned, as with a real reply.
        QTimer::singleShot(0, this, [done] { done(false); });
    }
}

void ConnectionTester::testGetRequest(const QUrl& url, const QMap<QByteArray, QByteArray>& headers, ResultCallback done)
{
    QNetworkReply* reply = network_->get(makeRequest(url, headers));
    connect(reply, &QNetworkReply::finished, this, [reply, done] {
        // The reply is still emitting its signal here, so it may only be deleted later; its
        // attributes stay readable below.
        reply->deleteLater();
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // Without a status no HTTP response arrived, for example when the connection was refused.
        // A rejected key does have a status, such as 401, and fails at the comparison with 200.
        if (!status.isValid()) {
            qCCritical(lcModels).noquote() << QStringLiteral("Request failed ") + reply->errorString();
            if (done)
                done(false);
            return;
        }
        qCDebug(lcModels).noquote() << QStringLiteral("HTTP Response ") + QString::number(status.toInt());
        if (done)
            done(status.toInt() == 200);
    });
}

void ConnectionTester::testPostRequest(const QUrl& url, const QMap<QByteArray, QByteArray>& headers,
                                       const QByteArray& body, ResultCallback done)
{
    QNetworkReply* reply = network_->post(makeRequest(url, headers), body);
    connect(reply, &QNetworkReply::finished, this, [reply, done] {
        reply->deleteLater();
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!status.isValid())
            qCDebug(lcModels).noquote() << QStringLiteral("Request failed ") + reply->errorString();
        // A missing status and a status other than 200 both give false.
        if (done)
            done(status.isValid() && status.toInt() == 200);
    });
}
