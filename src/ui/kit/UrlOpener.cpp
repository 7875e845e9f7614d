/*
 * Hands web and mail addresses to a replaceable opener, or to the desktop when none is set, and
 * refuses other schemes before either is reached.
 */
#include "ui/kit/UrlOpener.h"

#include <QDesktopServices>

namespace {
// Shared by open() and setOpener(); it starts empty.
std::function<void(const QUrl&)>& opener()
{
    static std::function<void(const QUrl&)> fn;
    return fn;
}
} // namespace

bool UrlOpener::opensExternally(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == u"http" || scheme == u"https" || scheme == u"mailto");
}

bool UrlOpener::open(const QUrl& url)
{
    if (!opensExternally(url))
        return false;
    if (opener())
        opener()(url);
    else
        QDesktopServices::openUrl(url);
    return true;
}

void UrlOpener::setOpener(std::function<void(const QUrl&)> fn)
{
    opener() = std::move(fn);
}
