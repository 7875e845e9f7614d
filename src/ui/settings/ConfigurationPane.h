#pragma once

#include "settings/TimeDelay.h"

#include <QObject>
#include <QQmlPropertyMap>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <functional>

class SettingsManager;
class ShortcutSource;

// The Configuration pane: the stored settings it edits, the two delay choices, the
// shortcut rows and the move of the application folder.
class ConfigurationPane : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the settings window")
    // Every stored setting by key, for bindings; write through setBool/choose*.
    Q_PROPERTY(QQmlPropertyMap* settings READ settings CONSTANT)
    Q_PROPERTY(QStringList voiceDelayLabels READ voiceDelayLabels CONSTANT)
    // The restore-delay entries; a stored delay that is none of them follows as its own
    // entry (for example "0.7 seconds"), so that the picker shows the value in force.
    Q_PROPERTY(QStringList restoreDelayLabels READ restoreDelayLabels NOTIFY delaysChanged)
    Q_PROPERTY(int voiceDelayIndex READ voiceDelayIndex NOTIFY delaysChanged)
    Q_PROPERTY(int restoreDelayIndex READ restoreDelayIndex NOTIFY delaysChanged)
    Q_PROPERTY(QVariantMap shortcutDescriptions READ shortcutDescriptions NOTIFY shortcutsChanged)
    Q_PROPERTY(QVariantMap shortcutProblems READ shortcutProblems NOTIFY shortcutsChanged)
    Q_PROPERTY(QString appFolderPath READ appFolderPath NOTIFY appFolderChanged)
    Q_PROPERTY(QString folderMoveError READ folderMoveError NOTIFY folderMoveErrorChanged)
public:
    struct Services {
        SettingsManager* settings = nullptr;
        ShortcutSource* shortcuts = nullptr;
        std::function<void()> reloadModes;
        // After the application folder changed: whatever else reads from it (the history).
        std::function<void()> appFolderSwitched;
    };
    explicit ConfigurationPane(Services services, QObject* parent = nullptr);

    QQmlPropertyMap* settings() const;
    QStringList voiceDelayLabels() const;
    QStringList restoreDelayLabels() const;
    int voiceDelayIndex() const;
    int restoreDelayIndex() const;
    QVariantMap shortcutDescriptions() const;
    QVariantMap shortcutProblems() const;
    QString appFolderPath() const;
    QString folderMoveError() const { return folderMoveError_; }

    // The entry shown for a stored delay: the first of equal duration, else fallback.
    // Showing it stores nothing.
    static int shownDelayIndex(const QVector<TimeDelay>& options, double stored, int fallback);

    // Stores a switch ("launchOnLogin" and "errorLoggingEnabled" take effect through the
    // settings that follow them); "menubarClickStartsRecording" posts its notification,
    // "loftModeEnabled" reloads the modes.
    Q_INVOKABLE void setBool(const QString& key, bool value);
    Q_INVOKABLE void chooseVoiceDelay(int index);
    // Stores the entry's duration; the stored value's own entry stores nothing.
    Q_INVOKABLE void chooseRestoreDelay(int index);

    Q_INVOKABLE void recordShortcut(const QString& name, int key, int modifiers);
    Q_INVOKABLE void clearShortcut(const QString& name);
    Q_INVOKABLE void resetShortcut(const QString& name);

    // The chosen folder's path ("" for no folder).
    Q_INVOKABLE static QString localPath(const QUrl& folder);
    Q_INVOKABLE static bool holdsAppFolder(const QString& path);
    // The confirmation's text for a move into path.
    Q_INVOKABLE static QString moveConfirmationMessage(const QString& path);
    // Moves (or switches to the "sayloft" folder already in path); on success reads the
    // settings, the modes and the rest anew from the folder before anything writes there.
    // False with folderMoveError set when it failed: nothing changed.
    Q_INVOKABLE bool moveAppFolder(const QString& path);
    Q_INVOKABLE void clearFolderMoveError();

signals:
    void delaysChanged();
    void shortcutsChanged();
    void appFolderChanged();
    void folderMoveErrorChanged();

private:
    Services services_;
    QString folderMoveError_;
};
