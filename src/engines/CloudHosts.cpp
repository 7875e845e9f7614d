/*
 * Turns stored settings into what an HTTP or WebSocket request needs, and an error answer into one
 * readable line. A caller makes a base address from a host, appends its path, passes the request
 * through prepare and sends it on the shared manager. The host and the time-out are looked up on
 * each call and not kept here. When a request fails, errorMessageFromBody picks the text to show,
 * and timedOut tells a time-out from other failures.
 */
#include "engines/CloudHosts.h"

#include "settings/UserDefaults.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <nlohmann/json.hpp>

namespace cloudhost {

QString baseAddress(const QString& host, const QString& scheme)
{
    QString trimmed = host.trimmed();
    // A loop, so that "host//" loses both slashes and a path that starts with one can be appended
    // directly.
    while (trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    if (trimmed.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
        || trimmed.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        return trimmed;
    return scheme + QStringLiteral("://") + trimmed;
}

QString webSocketBaseAddress(const QString& host)
{
    QString base = baseAddress(host, QStringLiteral("https"));
    if (base.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        return QStringLiteral("wss://") + base.mid(8);
    return QStringLiteral("ws://") + base.mid(7);
}

QString storedHost(const char* settingKey)
{
    return UserDefaults::current().stringValue(QString::fromLatin1(settingKey));
}

int requestTimeoutMs()
{
    const double seconds = UserDefaults::current().doubleValue(QString::fromLatin1(SettingsKey::cloudRequestTimeout));
    // Seconds become whole milliseconds, 2.5 giving 2500; zero or a negative value falls back to
    // one minute.
    return seconds > 0 ? int(seconds * 1000) : 60000;
}

void prepare(QNetworkRequest& request, const HttpHeaders& headers)
{
    request.setTransferTimeout(requestTimeoutMs());
    for (const auto& [name, value] : headers)
        request.setRawHeader(name, value);
}

QNetworkAccessManager& network()
{
    // Made on the first call and owned by the application object, so that call must come from the
    // main thread once the application exists.
    static QNetworkAccessManager* manager = new QNetworkAccessManager(QCoreApplication::instance());
    return *manager;
}

QString errorMessageFromBody(const QByteArray& body, int status)
{
    // With exceptions off, text that is not JSON yields a discarded value, which fails is_object
    // and leaves the raw body as the message.
    auto json = nlohmann::json::parse(body.constBegin(), body.constEnd(), nullptr, false);
    QString message;
    if (json.is_object()) {
        auto error = json.find("error");
        if (error != json.end() && error->is_object() && error->contains("message") && (*error)["message"].is_string())
            message = QString::fromStdString((*error)["message"].get<std::string>());
        else if (error != json.end() && error->is_string())
            message = QString::fromStdString(error->get<std::string>());
        else {
            // Also reached when "error" is an object without a text message:
            // {"error":{"code":1},"detail":"x"} gives "x". The first key that holds text wins.
            for (const char* key : {"message", "err_msg", "detail"}) {
                auto it = json.find(key);
                if (it != json.end() && it->is_string()) {
                    message = QString::fromStdString(it->get<std::string>());
                    break;
                }
            }
        }
    }
    if (message.isEmpty())
        message = QString::fromUtf8(body).trimmed().left(500);
    if (message.isEmpty())
        message = QStringLiteral("HTTP %1").arg(status);
    return message;
}

bool timedOut(const QNetworkReply& reply)
{
    // A request's transfer time-out aborts the reply as cancelled; nothing else here cancels.
    return reply.error() == QNetworkReply::TimeoutError || reply.error() == QNetworkReply::OperationCanceledError;
}

} // namespace cloudhost
