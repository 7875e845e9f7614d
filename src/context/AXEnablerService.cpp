#include "context/AXEnablerService.h"

#include "context/AxManager.h"
#include "context/ElementSearch.h"
#include "core/Logging.h"
#include "platform/accessibility/Accessible.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

AXEnablerService::AXEnablerService(QObject* parent)
    : QObject(parent)
{
}

void AXEnablerService::start()
{
    AccessibilityService& service = AccessibilityService::shared();
    if (!service.setEnabled(true))
        qCWarning(lcContext).noquote() << "Could not switch on the accessibility bus";
    if (!service.setScreenReaderEnabled(true))
        qCWarning(lcContext).noquote() << "Could not set the screen-reader flag of the accessibility bus";
    service.enableToolkitAccessibility();
    if (auto app = FrontAppProvider::shared().frontmostApplication())
        enable(*app);
    connect(&FrontAppProvider::shared(), &FrontAppProvider::applicationActivated, this,
            [this](const FrontApplication& app) { enable(app); });
}

void AXEnablerService::enable(const FrontApplication& app)
{
    if (tryEnable(app))
        return;
    QPointer<AXEnablerService> self(this);
    QTimer::singleShot(500, this, [self, app] {
        if (!self)
            return;
        self->retry(
            10, 1, [self, app] { return self && self->tryEnable(app); }, 500,
            [self, app] {
                if (!self || self->withoutTree_.contains(app.identifier))
                    return;
                self->withoutTree_.insert(app.identifier);
                qCInfo(lcContext).noquote() << "The application" << app.identifier << "exposes no accessibility tree";
                emit self->noAccessibilityTree(app.name, app.identifier);
            });
    });
}

void AXEnablerService::retry(int maximum, int attempt, std::function<bool()> work, int delayMs,
                             std::function<void()> exhausted)
{
    if (work())
        return;
    if (attempt + 1 >= maximum) {
        if (exhausted)
            exhausted();
        return;
    }
    QPointer<AXEnablerService> self(this);
    QTimer::singleShot(delayMs, this, [self, maximum, attempt, work, delayMs, exhausted] {
        if (self)
            self->retry(maximum, attempt + 1, work, delayMs, exhausted);
    });
}

bool AXEnablerService::tryEnable(const FrontApplication& app)
{
    // Applications that expose their tree anyway, and this program (whose requests would
    // be answered on the thread that asks).
    if (isFirefoxFamily(app) || app.identifier.toLower().contains(QLatin1String("spotify"))
        || app.pid == QCoreApplication::applicationPid())
        return true;
    // An application exposes its tree once it shows a window with content on the bus.
    const AccessibleElement element = AccessibilityService::shared().applicationElement(app.pid);
    const bool enabled = element && elements::showsContent(elements::activeWindow(element));
    if (enabled)
        withoutTree_.remove(app.identifier);
    const QString id = app.identifier.isEmpty() ? QStringLiteral("<nil>") : app.identifier;
    qCDebug(lcContext).noquote()
        << QStringLiteral("AXEnablerService: %1 AX on %2").arg(enabled ? "enabled" : "failed to enable", id);
    return enabled;
}
