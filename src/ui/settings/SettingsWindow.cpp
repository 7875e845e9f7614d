/*
 * Builds the settings window's model and the QML content that shows it. The constructor makes the
 * sidebar and the panes of this module as its children and hands each one the services it takes,
 * while the Modes and AI Models panes are only kept as sources and properties. settingsView then
 * names the QML type and passes the window in as its model property.
 */
#include "ui/settings/SettingsWindow.h"

#include "core/BundleInfo.h"
#include "ui/kit/KitQml.h"

#include <QCoreApplication>
#include <QQmlEngine>
#include <QtQml/qqmlextensionplugin.h>

// A statically linked QML plugin needs this reference at global scope, or the linker may drop it.
Q_IMPORT_QML_PLUGIN(Sayloft_SettingsPlugin)

SettingsWindow::SettingsWindow(Services services, QObject* parent)
    : QObject(parent)
    , sidebar_(new SettingsSidebar(services.openRecordingHistory, services.showVoiceModels, this))
    , configuration_(new ConfigurationPane(
          {services.settings, services.shortcuts, services.reloadModes, services.appFolderSwitched}, this))
    , vocabulary_(new VocabularyPane(services.settings, this))
    , replacements_(new ReplacementsPane(services.settings, this))
    , audio_(new AudioPane(services.devices, this))
    , about_(new AboutPane(!services.version.isEmpty() ? services.version
                               : !QCoreApplication::applicationVersion().isEmpty()
                               ? QCoreApplication::applicationVersion()
                               : BundleInfo::appVersion(),
                           this))
    , modesPane_(services.modesPane)
    , modelsPane_(services.modelsPane)
{
}

void SettingsQml::prepareEngine(QQmlEngine& engine)
{
    KitQml::prepareEngine(engine);
}

QmlContent SettingsQml::settingsView(SettingsWindow* window)
{
    return QmlContent::moduleType(QStringLiteral("Sayloft.Settings"), QStringLiteral("SettingsView"),
                                  {{QStringLiteral("model"), QVariant::fromValue(window)}});
}
