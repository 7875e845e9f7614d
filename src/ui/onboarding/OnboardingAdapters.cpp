#include "ui/onboarding/OnboardingAdapters.h"

#include "models/ModelManager.h"
#include "platform/accessibility/AXNode.h"

#include <QLocale>

QStringList SystemPreferredLanguages::preferredLanguages() const { return QLocale::system().uiLanguages(); }

DesktopAccessibilityPermission::DesktopAccessibilityPermission(AccessibilityService* service, QObject* parent)
    : AccessibilityPermission(parent), service_(service)
{
}

AccessibilityService& DesktopAccessibilityPermission::service() const
{
    return service_ ? *service_ : AccessibilityService::shared();
}

bool DesktopAccessibilityPermission::isTrusted() { return service().isEnabled(); }

bool DesktopAccessibilityPermission::requestAccess() { return service().setEnabled(true); }

ModelManagerDownloads::ModelManagerDownloads(ModelManager& manager, QObject* parent) : VoiceModelDownloads(parent)
{
    setModelManager(&manager);
}

void ModelManagerDownloads::setModelManager(ModelManager* manager)
{
    if (manager == manager_)
        return;
    if (manager_)
        disconnect(manager_, nullptr, this, nullptr);
    manager_ = manager;
    if (manager_) {
        connect(manager_, &ModelManager::downloadEntryChanged, this,
                [this](const QString& id, bool, double) { emit progressChanged(id); });
    }
    emit modelManagerChanged();
}

double ModelManagerDownloads::progress(const QString& modelId) const
{
    return manager_ ? manager_->downloadProgress(modelId) : 0.0;
}

void ModelManagerDownloads::refresh()
{
    if (manager_)
        manager_->refreshDownloadState();
}

void ModelManagerDownloads::download(const Model& model)
{
    if (manager_)
        manager_->download(model);
}
