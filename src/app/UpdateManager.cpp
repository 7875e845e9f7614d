/*
 * Supplies a menu action that, when triggered, logs the request and shows an alert with the
 * application's version.
 */
#include "app/UpdateManager.h"

#include "platform/alerts/Alerts.h"
#include "core/BundleInfo.h"
#include "core/Logging.h"

#include <QAction>

namespace sayloft::app {

UpdateManager::UpdateManager(QObject* parent)
    : QObject(parent)
{
}

// The parent passed in owns the action; the connection ends by itself when either the action or
// this object is destroyed.
QAction* UpdateManager::checkForUpdatesMenuItem(QObject* parent)
{
    auto* action = new QAction(QStringLiteral("Check for Updates..."), parent);
    connect(action, &QAction::triggered, this, &UpdateManager::checkForUpdates);
    return action;
}

void UpdateManager::checkForUpdates()
{
    qCInfo(lcApp).noquote() << "Update check requested";
    showInfoAlert(QStringLiteral("Sayloft %1").arg(BundleInfo::appVersion()),
                  QStringLiteral("Updates are installed through your system's package manager."));
}

} // namespace sayloft::app
