#include "context/AxManager.h"

#include "context/BuildUITree.h"
#include "context/ElementSearch.h"
#include "context/KeyboardManager.h"
#include "core/Logging.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>
#include <QSet>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QUuid>
#include <thread>

namespace {

QString appKey(const FrontApplication& app)
{
    return (!app.identifier.isEmpty() ? app.identifier : app.wmClassName).toLower();
}

bool inList(const FrontApplication& app, const QSet<QString>& ids)
{
    return ids.contains(appKey(app)) || ids.contains(app.wmClassName.toLower())
        || ids.contains(app.wmClassInstance.toLower());
}

const QSet<QString> firefoxIds{"firefox",
                               "firefox-esr",
                               "org.mozilla.firefox",
                               "firefox-nightly",
                               "org.mozilla.nightly",
                               "firefox-developer-edition",
                               "firefoxdeveloperedition",
                               "firefox-devedition"};
const QSet<QString> chromiumBrowserIds{
    "google-chrome",       "google-chrome-beta",    "google-chrome-unstable", "chromium",
    "chromium-browser",    "org.chromium.chromium", "com.google.chrome",      "brave-browser",
    "brave-browser-beta",  "brave-browser-nightly", "com.brave.browser",      "microsoft-edge",
    "microsoft-edge-beta", "microsoft-edge-dev",    "com.microsoft.edge"};
const QSet<QString> otherChromiumIds{"vivaldi",    "vivaldi-stable",  "com.vivaldi.vivaldi", "opera",
                                     "opera-beta", "opera-developer", "com.opera.opera"};

} // namespace

bool isFirefoxFamily(const FrontApplication& app)
{
    return inList(app, firefoxIds);
}
bool isChromiumFamily(const FrontApplication& app)
{
    return inList(app, chromiumBrowserIds) || inList(app, otherChromiumIds);
}
bool isBrowser(const FrontApplication& app)
{
    return isFirefoxFamily(app) || inList(app, chromiumBrowserIds);
}
bool isNotion(const FrontApplication& app)
{
    return inList(app, {"notion", "notion-app", "notion-app-enhanced"});
}

AxManager::AxManager(QObject* parent)
    : QObject(parent)
{
}

AccessibleElement AxManager::applicationElement(const FrontApplication& app)
{
    // This program answers accessibility requests on its main thread: asking itself from
    // there would wait for its own answer.
    if (app.pid == QCoreApplication::applicationPid() && QThread::currentThread() == qApp->thread()) {
        qCDebug(lcContext).noquote()
            << "Accessibility reads of this program's own window are not made on the main thread";
        return {};
    }
    return AccessibilityService::current().applicationElement(app.pid);
}

AccessibleElement AxManager::focusedRef(const FrontApplication& app)
{
    const AccessibleElement appElement = applicationElement(app);
    if (!appElement) {
        qCDebug(lcContext).noquote() << "No focused element of" << app.identifier << "(not on the accessibility bus)";
        return {};
    }
    AccessibilityService& service = AccessibilityService::current();
    if (const AccessibleElement known = service.focusedElement(app.pid))
        return known;
    // The focus events have not told (the focus was taken before this program listened):
    // a search, whose find serves the next questions. On the main thread only a short one.
    const bool mainThread = QThread::currentThread() == qApp->thread();
    const AccessibleElement window = elements::activeWindow(appElement);
    const AccessibleElement focused = window
        ? elements::focusedDescendant(window, mainThread ? mainThreadFocusSearchLimit : 20000,
                                      QDeadlineTimer(mainThread ? mainThreadFocusSearchMs : focusSearchBudgetMs))
        : AccessibleElement();
    if (focused)
        service.noteFocusedElement(app.pid, focused);
    else
        qCInfo(lcContext).noquote() << "No focused element in" << app.identifier
                                    << (window ? "(nothing has the focus)" : "(no window)");
    return focused;
}

std::optional<QString> AxManager::selectedText()
{
    const auto app = FrontAppProvider::current().frontmostApplication();
    if (!app) {
        qCWarning(lcContext).noquote() << "Unable to get the frontmost application.";
        return std::nullopt;
    }
    const AccessibleElement focused = focusedRef(*app);
    if (!focused)
        return std::nullopt;
    const auto role = focused.role();
    // Never the text of a password field, whatever the application exposes.
    if (!role.ok() || role.value().subrole == QLatin1String("AXSecureTextField"))
        return std::nullopt;
    if (const auto selection = focused.selection(); selection.ok()) {
        if (selection.value().isEmpty())
            return QString();
        if (const auto text = focused.textInRange(selection.value()); text.ok())
            return text.value();
    }
    return textValueOf(focused, role.value());
}

UIElementPtr AxManager::focusedElement()
{
    const auto app = FrontAppProvider::current().frontmostApplication();
    if (!app) {
        qCWarning(lcContext).noquote() << "No frontmost application";
        return nullptr;
    }
    const AccessibleElement focused = focusedRef(*app);
    auto element = focused ? UIElement::createFull(focused) : nullptr;
    if (element && element->isPassword())
        element->value.reset();
    return element;
}

InsertionTarget AxManager::insertionTarget()
{
    InsertionTarget target;
    const auto app = FrontAppProvider::current().frontmostApplication();
    if (!app)
        return target;
    target.application = app->identifier;
    if (isTerminalEmulator(*app)) {
        target.kind = InsertionTarget::terminal;
        return target;
    }
    const AccessibleElement appElement = applicationElement(*app);
    if (!appElement || !appElement.role().ok()) {
        target.kind = InsertionTarget::noAccessibilityTree;
        return target;
    }
    AccessibleElement focused = AccessibilityService::current().focusedElement(app->pid);
    if (!focused) {
        const AccessibleElement window = elements::activeWindow(appElement);
        // On the bus, but without a window or with an empty one (Chromium, asleep).
        if (!elements::showsContent(window)) {
            target.kind = InsertionTarget::noAccessibilityTree;
            return target;
        }
        focused = elements::focusedDescendant(window, 20000, QDeadlineTimer(focusSearchBudgetMs));
        if (focused)
            AccessibilityService::current().noteFocusedElement(app->pid, focused);
    }
    if (!focused) {
        target.kind = InsertionTarget::noFocusedElement;
        return target;
    }
    const auto states = focused.states();
    const auto role = focused.role();
    const bool textRole = role.ok()
        && (role.value().role == QLatin1String("AXTextField") || role.value().role == QLatin1String("AXTextArea")
            || role.value().role == QLatin1String("AXComboBox"));
    const bool editable = states.ok() && states.value().has(AccessibleState::editable);
    target.kind = editable || textRole ? InsertionTarget::editableElement : InsertionTarget::notEditable;
    return target;
}

namespace {
// Runs read on the accessibility thread and hands its answer to done on the main thread.
// The budget counts from the call and bounds the read's requests: a read that waited
// behind another, or asks a program that does not answer, answers with what it has. With
// an answer for past the budget, done gets that one at the budget (and a short grace)
// when the read has not answered by then, and a read that could not begin within its
// budget asks nothing.
template <typename T>
void readOffMainThread(QObject* context, std::function<T()> read, std::function<void(T)> done,
                       int budgetMs = AxManager::readBudgetMs, std::optional<T> pastBudget = std::nullopt)
{
    QPointer<QObject> target(context);
    const QDeadlineTimer deadline(budgetMs);
    // Main thread only: the first answer counts.
    auto answered = std::make_shared<bool>(false);
    auto answer = [target, answered, done = std::move(done)](T result) {
        if (std::exchange(*answered, true) || !target)
            return;
        done(std::move(result));
    };
    if (pastBudget)
        QTimer::singleShot(budgetMs + FrontWindowCapture::budgetGraceMs, qApp,
                           [answer, late = *pastBudget] { answer(late); });
    const bool skipWhenLate = pastBudget.has_value();
    AccessibilityService::current().post([deadline, skipWhenLate, read = std::move(read), answer] {
        if (skipWhenLate && deadline.hasExpired())
            return; // answered at the budget already
        T result = [&] {
            const AccessibilityDeadline bounded(deadline);
            return read();
        }();
        QMetaObject::invokeMethod(
            qApp, [answer, result = std::move(result)] { answer(result); }, Qt::QueuedConnection);
    });
}

// An answer for past the budget: none.
template <typename T> std::optional<std::optional<T>> noneWhenLate()
{
    return std::optional<std::optional<T>>(std::in_place, std::nullopt);
}
} // namespace

void AxManager::namesOfCapture(QObject* context, const FrontWindowCapture::Result& result,
                               std::function<void(QStringList)> done)
{
    if (!result.missedPageText || !result.application) {
        done(result.names);
        return;
    }
    // A browser met for the first time builds its page's tree while the recording runs
    // (and may make the page anew): what the capture could not read then is there by now.
    readOffMainThread<QStringList>(
        context,
        [application = *result.application, names = result.names]() {
            BuildUITree reader(true, true);
            reader.setDeadline(AccessibilityDeadline::current());
            const AccessibleElement window
                = elements::activeWindow(AccessibilityService::current().applicationElement(application.pid));
            QStringList out = names;
            for (const AccessibleElement& page : BuildUITree::shownPages(window)) {
                const QList<UIElementPtr> texts = reader.readDocumentText(page);
                if (texts.isEmpty())
                    continue;
                UIElementPtr root = UIElement::createBasic(page);
                if (!root)
                    root = std::make_shared<UIElement>(AccessibleElement(), QUuid::createUuid().toString(),
                                                       QStringLiteral("AXWebArea"), QRectF());
                const auto tree = UITree::create(root);
                for (const auto& text : texts)
                    tree->addChild(text, *root);
                for (const QString& name : namesInWindow(*tree, application.name))
                    if (!out.contains(name))
                        out << name;
            }
            qCDebug(lcContext).noquote() << QStringLiteral("Pages read again for their names: %1 of %2 names")
                                                .arg(out.size() - names.size())
                                                .arg(out.size());
            return out;
        },
        std::move(done), captureBudgetMs, std::optional<QStringList>(result.names));
}

void AxManager::checkInsertionTarget(QObject* context, std::function<void(InsertionTarget)> done)
{
    readOffMainThread<InsertionTarget>(
        context, [this] { return insertionTarget(); }, std::move(done));
}

void AxManager::readFocusedElement(QObject* context, std::function<void(std::optional<FocusedState>)> done)
{
    readOffMainThread<std::optional<FocusedState>>(
        context,
        [this]() -> std::optional<FocusedState> {
            // Two requests, the role and the text: a slow program keeps this thread busy
            // for no longer than they take.
            const auto app = FrontAppProvider::current().frontmostApplication();
            if (!app)
                return std::nullopt;
            const AccessibleElement focused = focusedRef(*app);
            const auto role = focused ? focused.role() : AtspiResult<RoleName>(AtspiError::defunct);
            if (!role.ok())
                return std::nullopt;
            FocusedState state;
            state.isTextInput
                = role.value().role == QLatin1String("AXTextField") || role.value().role == QLatin1String("AXTextArea");
            if (role.value().subrole != QLatin1String("AXSecureTextField"))
                state.value = textValueOf(focused, role.value());
            return state;
        },
        std::move(done), readBudgetMs, noneWhenLate<FocusedState>());
}

std::optional<QString> AxManager::textInputDescription(const UIElementPtr& element)
{
    if (element && element->isTextInput())
        return element->shortDescription();
    return std::nullopt;
}

std::optional<QString> AxManager::focusedElementDescription()
{
    // The dictation's capture read the focus once already; while it runs, or when it
    // could not read it within its budget, nothing is asked again.
    if (capture_.hasStarted()) {
        const auto captured = capture_.resultIfReady();
        return textInputDescription(captured ? captured->focusedElement : nullptr);
    }
    return textInputDescription(focusedElement());
}

void AxManager::readSelectedText(QObject* context, std::function<void(std::optional<QString>)> done)
{
    readOffMainThread<std::optional<QString>>(
        context, [this] { return selectedText(); }, std::move(done), readBudgetMs, noneWhenLate<QString>());
}

void AxManager::readFrontmostApplicationInfo(QObject* context,
                                             std::function<void(std::optional<FrontApplication>)> done)
{
    readOffMainThread<std::optional<FrontApplication>>(
        context,
        [this]() -> std::optional<FrontApplication> {
            auto app = frontmostApplicationInfo();
            // A read cut short at the budget may lack the page's address.
            if (AccessibilityDeadline::hasExpired())
                return std::nullopt;
            return app;
        },
        std::move(done), frontApplicationBudgetMs, noneWhenLate<FrontApplication>());
}

void AxManager::readFrontApplication(QObject* context, FrontApplicationDone done)
{
    // The capture's state is the main thread's: what it holds is taken here. When the
    // capture found the focus, it is not asked again; when it did not (it ran out of its
    // budget), the focus is read now, within this read's own budget.
    std::optional<QString> captured;
    bool fromCapture = false;
    if (capture_.hasStarted()) {
        const auto result = capture_.resultIfReady();
        fromCapture = result && result->focusedElement;
        if (fromCapture)
            captured = textInputDescription(result->focusedElement);
    }
    using Answer = std::pair<std::optional<FrontApplication>, std::optional<QString>>;
    readOffMainThread<Answer>(
        context,
        [this, fromCapture, captured]() -> Answer {
            auto app = frontmostApplicationInfo();
            if (!app)
                return {};
            return {app, fromCapture ? captured : textInputDescription(focusedElement())};
        },
        [done = std::move(done)](Answer answer) { done(std::move(answer.first), std::move(answer.second)); },
        readBudgetMs, std::optional<Answer>(Answer{}));
}

QIcon AxManager::frontmostApplicationIcon()
{
    const auto app = FrontAppProvider::current().frontmostApplication();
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

std::optional<FrontApplication> AxManager::frontmostApplicationInfo()
{
    auto app = FrontAppProvider::current().frontmostApplication();
    if (!app)
        return std::nullopt;
    app->url.reset();
    app->domain.reset();
    if (isFirefoxFamily(*app) || isChromiumFamily(*app)) {
        if (auto url = browserURL(*app, applicationElement(*app))) {
            app->url = *url;
            app->domain = hostOf(*url);
        }
    }
    return app;
}

std::optional<QString> AxManager::browserURL(const FrontApplication& app, const AccessibleElement& appElement)
{
    const AccessibleElement window = elements::activeWindow(appElement);
    if (!window)
        return std::nullopt;
    const QStringList page{QStringLiteral("AXWebArea")};
    // The shown document's own address (Firefox; Chromium too where it exposes it): one
    // request where the application searches its own tree.
    MatchRule documents;
    documents.kinds = {ControlKind::document};
    documents.applicationSearchOnly = true;
    documents.limit = 16;
    const auto found = window.matches(documents);
    if (found.ok()) {
        for (const AccessibleElement& e : found.value())
            if (const auto url = e.documentUrl(); url.ok() && !url.value().isEmpty())
                return url.value();
    }
    const AccessibleElement document = found.ok() ? AccessibleElement()
                                                  : elements::find(
                                                      window,
                                                      [](const AccessibleElement& e, const RoleName& role) {
                                                          if (role.role != QLatin1String("AXWebArea"))
                                                              return false;
                                                          const auto url = e.documentUrl();
                                                          return url.ok() && !url.value().isEmpty();
                                                      },
                                                      page);
    if (document)
        return document.documentUrl().value();
    if (!isChromiumFamily(app))
        return std::nullopt;
    // The address bar: the first text field of the window outside the page.
    const AccessibleElement field = elements::find(
        window,
        [](const AccessibleElement&, const RoleName& role) { return role.role == QLatin1String("AXTextField"); }, page);
    const auto text = field ? textValueOf(field, RoleName{QStringLiteral("AXTextField"), QString()}) : std::nullopt;
    if (!text || text->trimmed().isEmpty())
        return std::nullopt;
    QString address = text->trimmed();
    // A local file shows as its path.
    if (address.startsWith(QLatin1Char('/')))
        return QUrl::fromLocalFile(address).toString(QUrl::FullyEncoded);
    // The bar hides the scheme of ordinary pages.
    if (!address.contains(QLatin1String("://")) && !address.startsWith(QLatin1String("about:")))
        address.prepend(QLatin1String("https://"));
    return address;
}
