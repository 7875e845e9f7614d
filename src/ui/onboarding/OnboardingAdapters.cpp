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

ModelManagerDownloads::ModelManagerDownloads(ModelManager& manager, QObject* parent)
    : VoiceModelDownloads(parent), manager_(manager)
{
    connect(&manager_, &ModelManager::downloadEntryChanged, this,
            [this](const QString& id, bool, double) { emit progressChanged(id); });
}

double ModelManagerDownloads::progress(const QString& modelId) const { return manager_.downloadProgress(modelId); }

void ModelManagerDownloads::refresh() { manager_.refreshDownloadState(); }

void ModelManagerDownloads::download(const Model& model) { manager_.download(model); }
