#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

// Addresses of the cloud services and the HTTP plumbing shared by the cloud clients.
namespace cloudhost {

// "scheme://host[:port]" for a host value; a value that already starts with http:// or
// https:// keeps its own scheme (servers on the loopback in tests). No trailing slash.
QString baseAddress(const QString& host, const QString& scheme);
// The same for a WebSocket: https becomes wss, http becomes ws.
QString webSocketBaseAddress(const QString& host);
// The stored host of a service (one of the host keys of the engines' settings).
QString storedHost(const char* settingKey);
// The stored request time-out in milliseconds (no byte received for that long).
int requestTimeoutMs();
// Applies the stored time-out and the headers to a request.
void prepare(QNetworkRequest& request, const HttpHeaders& headers);

// The shared network access of the main thread.
QNetworkAccessManager& network();

// Text of an error answer: the JSON "error" → "message" (or "error" as text, or "message",
// or "err_msg"), else the body itself, trimmed and bounded; "HTTP <status>" when empty.
QString errorMessageFromBody(const QByteArray& body, int status);

// True when the reply ended through the stored request time-out.
bool timedOut(const QNetworkReply& reply);

} // namespace cloudhost
