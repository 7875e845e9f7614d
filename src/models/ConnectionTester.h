#pragma once

#include "models/Model.h"

#include <QMap>
#include <QObject>
#include <QPointer>
#include <functional>

class QNetworkAccessManager;

// Proves that a provider answers with the user's key (one cheap request to the provider's
// host, the one its models' requests use, judged by the HTTP status). Every call answers
// later on the main thread; several may run at once. (The sheet reads the models installed
// on the local Ollama server with OllamaModelReader.)
class ConnectionTester : public QObject {
    Q_OBJECT
public:
    explicit ConnectionTester(QObject* parent = nullptr);

    using ResultCallback = std::function<void(bool passed)>;

    // passed is true only when the provider answered HTTP 200. The key is sent as typed.
    void testConnection(const QString& providerID, const QString& apiKey, ResultCallback done);
    void testGetRequest(const QUrl& url, const QMap<QByteArray, QByteArray>& headers, ResultCallback done);
    void testPostRequest(const QUrl& url, const QMap<QByteArray, QByteArray>& headers, const QByteArray& body,
                         ResultCallback done);

    static QByteArray anthropicTestBody();

private:
    QNetworkAccessManager* network_;
};
