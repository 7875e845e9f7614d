/*
 * Asks the Ollama server for its installed models and hands the caller an Outcome with either the
 * models or a problem text to show. Each read() sends its own request and reports once from the
 * finished handler. Replies belong to the reader's network manager, so a reader that is destroyed
 * calls nobody back.
 */
#include "ui/models/OllamaModelReader.h"

#include "core/Logging.h"
#include "engines/CloudHosts.h"
#include "engines/IntelligenceProvider.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace {

// In milliseconds: a transfer that makes no progress for 60 seconds is aborted.
constexpr int kTimeoutMs = 60'000;

// Ollama names serve as both id and label. Invalid JSON is logged and gives an empty list, as does
// a body without a "models" array.
QList<ModelID> modelsIn(const QByteArray& body)
{
    QList<ModelID> models;
    QJsonParseError error;
    const QJsonDocument json = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError) {
        qCCritical(lcModels).noquote() << QStringLiteral("Error parsing JSON: ") + error.errorString();
        return models;
    }
    for (const QJsonValue& entry : json.object().value(QLatin1String("models")).toArray()) {
        const QString name = entry.toObject().value(QLatin1String("name")).toString();
        models.append({name, name, ModelType::language});
    }
    return models;
}

} // namespace

OllamaModelReader::OllamaModelReader(QObject* parent)
    : QObject(parent)
    , network_(new QNetworkAccessManager(this))
{
}

void OllamaModelReader::read(Callback done)
{
    const QString base = cloudhost::baseAddress(IntelligenceProvider::ollama().host, QStringLiteral("http"));
    QNetworkRequest request(QUrl(base + QStringLiteral("/api/tags")));
    request.setTransferTimeout(kTimeoutMs);
    QNetworkReply* reply = network_->get(request);
    connect(reply, &QNetworkReply::finished, this, [reply, base, done] {
        // Deferred, because the reply is still emitting its signal and is read below.
        reply->deleteLater();
        Outcome outcome;
        // Tested before the general failure, since a refused connection has no HTTP status either
        // and would get the vaguer text.
        if (reply->error() == QNetworkReply::ConnectionRefusedError) {
            qCInfo(lcModels).noquote() << QStringLiteral("Ollama is not running: %1 refused the connection").arg(base);
            outcome.problem = QStringLiteral("Ollama is not running: nothing answers at %1").arg(base);
        } else if (!reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()) {
            qCCritical(lcModels).noquote() << QStringLiteral("Request failed ") + reply->errorString();
            outcome.problem = QStringLiteral("Could not read the Ollama models: ") + reply->errorString();
        } else {
            // The status is not looked at: any answer with a "models" array is read.
            outcome.models = modelsIn(reply->readAll());
        }
        if (done)
            done(outcome);
    });
}
