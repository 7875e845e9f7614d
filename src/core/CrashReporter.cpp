#include "core/CrashReporter.h"

#include "core/BundleInfo.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

CrashReporter& CrashReporter::standard()
{
    static CrashReporter* instance = new CrashReporter();
    return *instance;
}

void CrashReporter::start(const QUrl& endpoint)
{
    endpoint_ = endpoint;
    started_.store(true);
}

void CrashReporter::stop()
{
    started_.store(false);
}

void CrashReporter::captureError(const QString& error)
{
    if (!started_.load() || !QCoreApplication::instance())
        return;
    emit captured(error);
    QMetaObject::invokeMethod(
        this, [this, error] { send(error); }, Qt::QueuedConnection);
}

void CrashReporter::send(const QString& error)
{
    if (!started_.load() || !endpoint_.isValid() || endpoint_.isEmpty())
        return;
    const QString scheme = endpoint_.scheme();
    if (scheme != QLatin1String("https") && scheme != QLatin1String("http"))
        return;
    if (!network_)
        network_ = new QNetworkAccessManager(this);
    QNetworkRequest request(endpoint_);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    const QJsonObject body{{QStringLiteral("error"), error},
                           {QStringLiteral("version"), BundleInfo::appVersion()},
                           {QStringLiteral("build"), BundleInfo::buildNumber()}};
    QNetworkReply* reply = network_->post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
    connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
}

void reportError(const QString& error)
{
    CrashReporter::current().captureError(error);
}
