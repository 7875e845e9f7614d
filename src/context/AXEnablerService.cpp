#include "context/AXEnablerService.h"

#include "context/AxManager.h"
#include "core/Logging.h"
#include "platform/accessibility/Accessible.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

AXEnablerService::AXEnablerService(QObject* parent) : QObject(parent) {}

void AXEnablerService::start()
{
    AccessibilityService::shared().setEnabled(true);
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
        if (self)
            self->retry(10, 1, [self, app] { return self && self->tryEnable(app); }, 500);
    });
}

void AXEnablerService::retry(int maximum, int attempt, std::function<bool()> work, int delayMs)
{
    if (work() || attempt + 1 >= maximum)
        return;
    QPointer<AXEnablerService> self(this);
    QTimer::singleShot(delayMs, this, [self, maximum, attempt, work, delayMs] {
        if (self)
            self->retry(maximum, attempt + 1, work, delayMs);
    });
}

bool AXEnablerService::tryEnable(const FrontApplication& app)
{
    // Applications that expose their tree anyway, and this program (whose requests would
    // be answered on the thread that asks).
    if (isFirefoxFamily(app) || app.identifier.toLower().contains(QLatin1String("spotify"))
        || app.pid == QCoreApplication::applicationPid())
        return true;
    // An application on the bus that tells its role exposes its tree.
    const bool enabled = AccessibilityService::shared().applicationElement(app.pid).role().ok();
    const QString id = app.identifier.isEmpty() ? QStringLiteral("<nil>") : app.identifier;
    qCInfo(lcContext).noquote() << QStringLiteral("AXEnablerService: %1 AX on %2").arg(enabled ? "enabled" : "failed to enable", id);
    return enabled;
}
