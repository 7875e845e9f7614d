/*
 * Posts error texts as JSON with the app version and build, from the thread this object lives in,
 * whichever thread reported them: deliver() queues the call and send() does the work.
 */
#include "reporting/ReportClient.h"

#include "core/BundleInfo.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

void ReportClient::deliver(const QString& error)
{
    QMetaObject::invokeMethod(
        this, [this, error] { send(error); }, Qt::QueuedConnection);
}

void ReportClient::send(const QString& error)
{
    const QUrl to = endpoint();
    // Checked when the queued call runs, so a report still waiting when reporting stops is
    // dropped.
    if (!isStarted() || !to.isValid() || to.isEmpty())
        return;
    const QString scheme = to.scheme();
    if (scheme != QLatin1String("https") && scheme != QLatin1String("http"))
        return;
    if (!network_)
        network_ = new QNetworkAccessManager(this);
    QNetworkRequest request(to);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    const QJsonObject body{{QStringLiteral("error"), error},
                           {QStringLiteral("version"), BundleInfo::appVersion()},
                           {QStringLiteral("build"), BundleInfo::buildNumber()}};
    QNetworkReply* reply = network_->post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
    // The reply frees itself once finished; nothing here reads its outcome.
    connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
}
