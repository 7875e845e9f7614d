#pragma once

#include "ui/onboarding/OnboardingPorts.h"

class AccessibilityService;
class ModelManager;

// The ports over this desktop and the program's managers, for the application to hand
// to the onboarding.

// QLocale::system().uiLanguages().
class SystemPreferredLanguages : public PreferredLanguages {
    Q_OBJECT
    QML_ELEMENT
public:
    using PreferredLanguages::PreferredLanguages;
    QStringList preferredLanguages() const override;
};

// The session's accessibility switch (org.a11y.Status.IsEnabled) through the platform's
// accessibility service: trusted while it is on; the request switches it on.
class DesktopAccessibilityPermission : public AccessibilityPermission {
    Q_OBJECT
    QML_ELEMENT
public:
    // service: none means the process-wide one.
    explicit DesktopAccessibilityPermission(AccessibilityService* service = nullptr, QObject* parent = nullptr);
    bool isTrusted() override;
    bool requestAccess() override;

private:
    AccessibilityService& service() const;
    AccessibilityService* service_;
};

// The model manager's download state of its catalogue models.
class ModelManagerDownloads : public VoiceModelDownloads {
    Q_OBJECT
public:
    explicit ModelManagerDownloads(ModelManager& manager, QObject* parent = nullptr);
    double progress(const QString& modelId) const override;
    void refresh() override;
    void download(const Model& model) override;

private:
    ModelManager& manager_;
};
