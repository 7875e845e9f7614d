/*
 * Makes the contents of the settings, history, download and onboarding windows from the managers
 * and plugs them into the desktop windows. The constructor does all the wiring, and the callbacks
 * it leaves behind run later, when a window is opened or a setting asks for something. The
 * managers are borrowed and must outlive those callbacks; the settings window and its two adapters
 * are owned here.
 */
#include "app/ConfigurationViews.h"

#include "app/DesktopWindows.h"
#include "history/HistoryManager.h"
#include "models/ModelManager.h"
#include "modes/ModeManager.h"
#include "ui/history/HistoryQml.h"
#include "ui/kit/Windows.h"
#include "ui/models/ModelsQml.h"
#include "ui/modes/ModesQml.h"
#include "ui/onboarding/OnboardingQml.h"
#include "ui/settings/SettingsSources.h"
#include "ui/settings/SettingsTabs.h"
#include "ui/settings/SettingsWindow.h"

#include <QUrl>
#include <QVariantMap>

namespace sayloft::app {

ConfigurationViews::ConfigurationViews(DesktopWindows& windows, Managers m)
    : windows_(windows)
    , shortcuts_(std::make_unique<KeyboardShortcuts>(m.keyboard, m.registrar))
    , devices_(std::make_unique<AudioManagerDevices>(m.audio))
{
    // The windows' engine is made when the first of them is shown, not at start.
    windows.prepareEngineWith([](QQmlEngine& engine) {
        ModelsQml::prepareEngine(engine);
        ModesQml::prepareEngine(engine);
        HistoryQml::prepareEngine(engine);
        SettingsQml::prepareEngine(engine);
        OnboardingQml::prepareEngine(engine);
    });

    const QVariant models = QVariant::fromValue(m.models);
    SettingsWindow::Services services;
    services.settings = m.settings;
    services.shortcuts = shortcuts_.get();
    services.devices = devices_.get();
    // Captures the one pointer by value, since the parameter m is gone when the constructor
    // returns.
    services.reloadModes = [modes = m.modes] { modes->reloadModes(); };
    services.openRecordingHistory = [&windows] { windows.openHistoryWindow(); };
    services.appFolderSwitched = [history = m.history] { history->loadFirstPage(); };
    services.modesPane
        = {QUrl(QStringLiteral("qrc:/Sayloft/Modes/ModesView.qml")),
           {{QStringLiteral("modeManager"), QVariant::fromValue(m.modes)}, {QStringLiteral("modelManager"), models}}};
    services.modelsPane
        = {QUrl(QStringLiteral("qrc:/Sayloft/Models/ModelsView.qml")), {{QStringLiteral("modelManager"), models}}};
    // The settings window gets plain pointers to shortcuts_ and devices_. Both are declared before
    // settings_ in the class, so they are destroyed after it.
    settings_ = std::make_unique<SettingsWindow>(std::move(services));
    windows.setSettingsView(SettingsQml::settingsView(settings_.get()));

    // Every opening of the History window lists the recordings on disk, before it is shown.
    QObject::connect(&windows, &DesktopWindows::historyWindowOpened, m.history, &HistoryManager::loadFirstPage);
    windows.setHistoryView(QmlContent::file(HistoryQml::historyViewUrl(),
                                            {{QStringLiteral("historyManager"), QVariant::fromValue(m.history)}}));
    // A function and not finished content, because the model is known only when a download window
    // is asked for; its id selects what the view shows.
    windows.setDownloadView([models](const Model& model) {
        return QmlContent::moduleType(
            QStringLiteral("Sayloft.Modes"), QStringLiteral("ModelDownloadView"),
            {{QStringLiteral("modelManager"), models}, {QStringLiteral("modelID"), model.id}});
    });

    windows.setOnboardingView(OnboardingQml::content(m.modes, m.models, m.audio, m.registrar));
}

ConfigurationViews::~ConfigurationViews() = default;

void ConfigurationViews::openSettingsOn(const QString& tabID)
{
    // The tab is chosen before the window opens, so the window comes up on it and not on the one
    // selected earlier.
    settings_->sidebar()->setSelectedTabID(tabID);
    windows_.openSettingsWindow();
}

} // namespace sayloft::app
