/*
 * Strips line feeds from text and extracts a URL's host for display, keeping its letter case. The
 * QML method wraps the free function and turns a missing host into an empty string.
 */
#include "ui/kit/TextUtilities.h"

#include <QRegularExpression>
#include <QUrl>

std::optional<QString> hostWithoutWWW(const QString& urlText)
{
    const QUrl url(urlText);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    // QUrl lower-cases the host; take it as written from the authority instead.
    QString host = url.host();
    const int start = urlText.indexOf(QStringLiteral("://"));
    if (start >= 0) {
        QString authority = urlText.mid(start + 3);
        const int end = authority.indexOf(QRegularExpression(QStringLiteral("[/?#]")));
        if (end >= 0)
            authority.truncate(end);
        const int at = authority.lastIndexOf(u'@');
        if (at >= 0)
            authority = authority.mid(at + 1);
        // Colons inside a bracketed IPv6 address do not start a port.
        if (!authority.startsWith(u'[')) {
            const int colon = authority.indexOf(u':');
            if (colon >= 0)
                authority.truncate(colon);
        }
        if (authority.compare(host, Qt::CaseInsensitive) == 0)
            host = authority;
    }
    if (host.startsWith(QStringLiteral("www."), Qt::CaseSensitive))
        return host.mid(4);
    return host;
}

QString TextUtilities::removingLineFeeds(const QString& text)
{
    QString out = text;
    out.remove(u'\n');
    return out;
}

QString TextUtilities::hostWithoutWWW(const QString& url)
{
    return ::hostWithoutWWW(url).value_or(QString());
}
