#include "context/AxManager.h"

#include "core/Logging.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSet>
#include <QThread>
#include <QUrl>
#include <cstdio>
#include <unordered_set>

namespace {

QString appKey(const FrontApplication& app)
{
    return (!app.identifier.isEmpty() ? app.identifier : app.wmClassName).toLower();
}

bool inList(const FrontApplication& app, const QSet<QString>& ids)
{
    return ids.contains(appKey(app)) || ids.contains(app.wmClassName.toLower()) || ids.contains(app.wmClassInstance.toLower());
}

const QSet<QString> firefoxIds{"firefox", "firefox-esr", "org.mozilla.firefox", "firefox-nightly", "org.mozilla.nightly",
                               "firefox-developer-edition", "firefoxdeveloperedition", "firefox-devedition"};
const QSet<QString> chromiumBrowserIds{"google-chrome", "google-chrome-beta", "google-chrome-unstable", "chromium",
                                       "chromium-browser", "org.chromium.chromium", "com.google.chrome", "brave-browser",
                                       "brave-browser-beta", "brave-browser-nightly", "com.brave.browser",
                                       "microsoft-edge", "microsoft-edge-beta", "microsoft-edge-dev", "com.microsoft.edge"};
const QSet<QString> otherChromiumIds{"vivaldi", "vivaldi-stable", "com.vivaldi.vivaldi", "opera", "opera-beta",
                                     "opera-developer", "com.opera.opera"};

void printLine(const QString& text)
{
    std::fprintf(stdout, "%s\n", text.toUtf8().constData());
    std::fflush(stdout);
}

// A bounded pre-order search over visible children; each element is visited once.
AXUIElement findElement(const AXUIElement& root, const std::function<bool(const AXUIElement&, const QString& role)>& match,
                        const QSet<QString>& doNotEnter, int limit = 4000)
{
    std::vector<AXUIElement> stack{root};
    std::unordered_set<AXUIElement, AXUIElementHash> seen;
    int visited = 0;
    while (!stack.empty() && visited < limit) {
        AXUIElement e = stack.back();
        stack.pop_back();
        if (!seen.insert(e).second)
            continue;
        ++visited;
        const QString role = ax::attribute<QString>(e, AXName::role).value_or(QString());
        if (e != root && match(e, role))
            return e;
        if (doNotEnter.contains(role) && e != root)
            continue;
        const auto children = ax::attribute<std::vector<AXUIElement>>(e, AXName::visibleChildren);
        if (!children)
            continue;
        for (auto it = children->rbegin(); it != children->rend(); ++it)
            stack.push_back(*it);
    }
    return {};
}

} // namespace

bool isFirefoxFamily(const FrontApplication& app) { return inList(app, firefoxIds); }
bool isChromiumFamily(const FrontApplication& app) { return inList(app, chromiumBrowserIds) || inList(app, otherChromiumIds); }
bool isBrowser(const FrontApplication& app) { return isFirefoxFamily(app) || inList(app, chromiumBrowserIds); }
bool isSafari(const FrontApplication&) { return false; }
bool isNotion(const FrontApplication& app) { return inList(app, {"notion", "notion-app", "notion-app-enhanced"}); }
bool isIntelliJ(const FrontApplication& app)
{
    return inList(app, {"jetbrains-idea", "jetbrains-idea-ce", "intellij-idea-ultimate", "intellij-idea-community",
                        "com.jetbrains.intellij", "com.jetbrains.intellij-community"});
}

AxManager::AxManager(QObject* parent) : QObject(parent) {}

std::optional<FrontApplication> AxManager::front(const char* failureMessage, bool toStdout)
{
    auto app = FrontAppProvider::shared().frontmostApplication();
    if (!app && failureMessage) {
        if (toStdout)
            printLine(QString::fromUtf8(failureMessage));
        else
            qCCritical(lcContext).noquote() << failureMessage;
    }
    return app;
}

AXUIElement AxManager::applicationElement(const FrontApplication& app)
{
    // This program answers accessibility requests on its main thread: asking itself from
    // there would wait for its own answer.
    if (app.pid == QCoreApplication::applicationPid() && QThread::currentThread() == qApp->thread()) {
        qCDebug(lcContext).noquote() << "Accessibility reads of this program's own window are not made on the main thread";
        return {};
    }
    return AccessibilityService::shared().applicationElement(app.pid);
}

std::optional<QString> AxManager::selectedText()
{
    const auto app = front("Unable to get the frontmost application.", true);
    if (!app)
        return std::nullopt;
    const AXUIElement appElement = applicationElement(*app);
    const auto focused = ax::attribute<AXUIElement>(appElement, AXName::focusedUIElement);
    if (!focused) {
        printLine(QStringLiteral("Unable to get the focused element."));
        return std::nullopt;
    }
    // Never the text of a password field, whatever the application exposes.
    if (ax::attribute<QString>(*focused, AXName::subrole).value_or(QString()) == AXName::secureTextField)
        return std::nullopt;
    if (auto selection = ax::attributeResult<QString>(*focused, AXName::selectedText); !selection.failed() && selection.value())
        return selection.value();
    if (auto value = ax::attribute<QString>(*focused, AXName::value))
        return value;
    return std::nullopt;
}

UIElementPtr AxManager::focusedElement()
{
    const auto app = front("No frontmost application", true);
    if (!app)
        return nullptr;
    const AXUIElement appElement = applicationElement(*app);
    const auto result = ax::attributeResult<AXUIElement>(appElement, AXName::focusedUIElement);
    if (result.failed() || !result.value()) {
        const AXError e = result.failed() ? result.error() : AXError(AXError::noValue);
        qCCritical(lcContext).noquote() << "Failed to get focused element" << e.rawValue() << e.localizedDescription() << appElement.debugText() << "<nil>";
        return nullptr;
    }
    auto element = UIElement::create(*result.value(), true);
    if (element && element->subrole == AXName::secureTextField)
        element->value.reset();
    return element;
}

std::optional<QString> AxManager::focusedElementDescription()
{
    const auto element = focusedElement();
    if (element && element->isTextInput())
        return element->shortDescription();
    return std::nullopt;
}

QIcon AxManager::frontmostApplicationIcon()
{
    const auto app = front("Failed to get frontmost application", false);
    if (!app || app->iconName.isEmpty())
        return QIcon();
    if (QFileInfo(app->iconName).isAbsolute())
        return QIcon(app->iconName);
    return QIcon::fromTheme(app->iconName);
}

QString AxManager::hostOf(const QString& url)
{
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid())
        return QString();
    return parsed.host(QUrl::FullyEncoded);
}

std::optional<WorkspaceApplication> AxManager::frontmostApplicationInfo()
{
    const auto app = front(nullptr, false);
    if (!app)
        return std::nullopt;
    WorkspaceApplication info{app->name, std::nullopt, std::nullopt};
    if (isFirefoxFamily(*app) || isChromiumFamily(*app)) {
        if (auto url = browserURL(*app, applicationElement(*app))) {
            info.url = *url;
            info.domain = hostOf(*url);
        }
    }
    return info;
}

std::optional<QString> AxManager::browserURL(const FrontApplication& app, const AXUIElement& appElement)
{
    const auto window = ax::attribute<AXUIElement>(appElement, AXName::focusedWindow);
    if (!window)
        return std::nullopt;
    // The shown document's own address (Firefox; Chromium too where it exposes it).
    const AXUIElement document = findElement(
        *window, [](const AXUIElement& e, const QString& role) { return role == QLatin1String("AXWebArea") && ax::attribute<QString>(e, AXName::url); },
        {QStringLiteral("AXWebArea")});
    if (document) {
        if (auto url = ax::attribute<QString>(document, AXName::url); url && !url->isEmpty())
            return url;
    }
    if (!isChromiumFamily(app))
        return std::nullopt;
    // The address bar: the first text field of the window outside the page.
    const AXUIElement field = findElement(
        *window, [](const AXUIElement&, const QString& role) { return role == QLatin1String("AXTextField"); },
        {QStringLiteral("AXWebArea")});
    auto text = ax::attribute<QString>(field, AXName::value);
    if (!text || text->trimmed().isEmpty())
        return std::nullopt;
    QString address = text->trimmed();
    // The bar hides the scheme of ordinary pages.
    if (!address.contains(QLatin1String("://")) && !address.startsWith(QLatin1String("about:")))
        address.prepend(QLatin1String("https://"));
    return address;
}
