#pragma once

#include "ui/kit/Windows.h"
#include "ui/settings/AudioAboutPanes.h"
#include "ui/settings/ConfigurationPane.h"
#include "ui/settings/EditorPanes.h"
#include "ui/settings/SettingsTabs.h"

#include <QObject>
#include <QUrl>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;

// Everything the settings window shows: the sidebar and one object per pane. The Modes
// and AI Models panes come from their own modules.
class SettingsWindow : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the application")
    Q_PROPERTY(SettingsSidebar* sidebar READ sidebar CONSTANT)
    Q_PROPERTY(ConfigurationPane* configuration READ configuration CONSTANT)
    Q_PROPERTY(VocabularyPane* vocabulary READ vocabulary CONSTANT)
    Q_PROPERTY(ReplacementsPane* replacements READ replacements CONSTANT)
    Q_PROPERTY(AudioPane* audio READ audio CONSTANT)
    Q_PROPERTY(AboutPane* about READ about CONSTANT)
    // The Modes and AI Models panes of their own modules, by file and initial properties
    // (qrc:/Sayloft/Modes/ModesView.qml, say); a placeholder while a source is empty.
    Q_PROPERTY(QUrl modesPaneSource READ modesPaneSource CONSTANT)
    Q_PROPERTY(QVariantMap modesPaneProperties READ modesPaneProperties CONSTANT)
    Q_PROPERTY(QUrl modelsPaneSource READ modelsPaneSource CONSTANT)
    Q_PROPERTY(QVariantMap modelsPaneProperties READ modelsPaneProperties CONSTANT)
public:
    struct ForeignPane {
        QUrl source;
        QVariantMap properties;
    };
    struct Services {
        SettingsManager* settings = nullptr;
        ShortcutSource* shortcuts = nullptr;
        AudioDeviceSource* devices = nullptr;
        std::function<void()> reloadModes;
        std::function<void()> openRecordingHistory;
        std::function<void()> appFolderSwitched;
        bool showVoiceModels = true;
        // QCoreApplication::applicationVersion() when empty, else the build's project version.
        QString version;
        ForeignPane modesPane;
        ForeignPane modelsPane;
    };
    explicit SettingsWindow(Services services, QObject* parent = nullptr);

    SettingsSidebar* sidebar() const { return sidebar_; }
    ConfigurationPane* configuration() const { return configuration_; }
    VocabularyPane* vocabulary() const { return vocabulary_; }
    ReplacementsPane* replacements() const { return replacements_; }
    AudioPane* audio() const { return audio_; }
    AboutPane* about() const { return about_; }
    QUrl modesPaneSource() const { return modesPane_.source; }
    QVariantMap modesPaneProperties() const { return modesPane_.properties; }
    QUrl modelsPaneSource() const { return modelsPane_.source; }
    QVariantMap modelsPaneProperties() const { return modelsPane_.properties; }

private:
    SettingsSidebar* sidebar_;
    ConfigurationPane* configuration_;
    VocabularyPane* vocabulary_;
    ReplacementsPane* replacements_;
    AudioPane* audio_;
    AboutPane* about_;
    ForeignPane modesPane_;
    ForeignPane modelsPane_;
};

namespace SettingsQml {
// Prepares an engine for Sayloft.Settings (and the kit beneath it).
void prepareEngine(QQmlEngine& engine);
// The window's content: SettingsView bound to the model.
QmlContent settingsView(SettingsWindow* window);
} // namespace SettingsQml
