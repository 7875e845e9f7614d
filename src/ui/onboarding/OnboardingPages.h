#pragma once

#include "audio/AudioManager.h"
#include "context/ShortcutRegistrar.h"
#include "models/Model.h"
#include "models/ModelManager.h"
#include "modes/ModeManager.h"
#include "ui/onboarding/OnboardingLists.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QtQml/qqmlregistration.h>
#include <optional>

// The rules of the onboarding pages. A page creates its model when it is shown and drops
// it when the flow moves on, so every model starts fresh; a model asks the flow to go on
// through completed().

// Accessibility: the main button first asks the desktop to switch accessibility on (the
// session's accessibility bus, through the platform's accessibility service), then reads
// "Continue"; "Continue" while the bus is off raises the alert.
class AccessibilityPageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool hasClickedOpen READ hasClickedOpen NOTIFY stateChanged)
    Q_PROPERTY(bool showAlert READ showAlert NOTIFY stateChanged)
    Q_PROPERTY(QString buttonTitle READ buttonTitle NOTIFY stateChanged)
public:
    using QObject::QObject;
    bool hasClickedOpen() const { return hasClickedOpen_; }
    bool showAlert() const { return showAlert_; }
    QString buttonTitle() const;

    Q_INVOKABLE void pressMainButton();
    Q_INVOKABLE void alertContinue();
    Q_INVOKABLE void alertCancel();
    Q_INVOKABLE void learnMore();

signals:
    void stateChanged();
    void completed();

private:
    bool hasClickedOpen_ = false;
    bool showAlert_ = false;
};

// Language: preselects the language of the first preferred language when the recogniser
// knows it, and writes every change of the choice into the active mode at once.
class LanguagePageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(ModeManager* modeManager READ modeManager WRITE setModeManager NOTIFY modeManagerChanged)
    // The user's preferred languages, most preferred first ("en-GB", "zh-Hans-CN"); the
    // system locale's unless set.
    Q_PROPERTY(QStringList preferredLanguages READ preferredLanguages WRITE setPreferredLanguages NOTIFY
                   preferredLanguagesChanged)
    Q_PROPERTY(QString selectedLanguage READ selectedLanguage WRITE setSelectedLanguage NOTIFY selectedLanguageChanged)
    Q_PROPERTY(LanguageListModel* languages READ languages CONSTANT)
public:
    explicit LanguagePageModel(QObject* parent = nullptr);
    ModeManager* modeManager() const { return modeManager_; }
    void setModeManager(ModeManager* manager);
    QStringList preferredLanguages() const { return preferred_; }
    void setPreferredLanguages(const QStringList& languages);
    QString selectedLanguage() const { return selectedLanguage_; }
    // A new value is written into the active mode.
    void setSelectedLanguage(const QString& id);
    // Every recognition language, "auto" last.
    LanguageListModel* languages() const { return languages_; }

    // The language id the preferred languages name, when the recogniser knows it: the
    // first entry ("en" when there is none; "C" and "POSIX" are English) up to its first
    // "-". Nothing for an unknown code.
    static std::optional<QString> detectLanguage(const QStringList& preferred);

    // Runs the detection (when the page is shown).
    Q_INVOKABLE void appear();

signals:
    void modeManagerChanged();
    void preferredLanguagesChanged();
    void selectedLanguageChanged();

private:
    QPointer<ModeManager> modeManager_;
    QStringList preferred_;
    LanguageListModel* languages_ = new LanguageListModel(this);
    QString selectedLanguage_ = QStringLiteral("en");
};

// Model: recommends one local voice model for the active mode's language and this
// processor. The main button follows the model manager's download state of that model:
// "Download", a disabled "Downloading" while its progress is above 0 and below 1,
// "Continue" at 1 (the file is in the models folder).
class ModelPageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(ModeManager* modeManager READ modeManager WRITE setModeManager NOTIFY modeManagerChanged)
    Q_PROPERTY(ModelManager* modelManager READ modelManager WRITE setModelManager NOTIFY modelManagerChanged)
    Q_PROPERTY(QString title READ title NOTIFY selectedModelChanged)
    Q_PROPERTY(QString modelId READ modelId NOTIFY selectedModelChanged)
    Q_PROPERTY(QString modelName READ modelName NOTIFY selectedModelChanged)
    Q_PROPERTY(QString formatId READ formatId NOTIFY selectedModelChanged)
    Q_PROPERTY(int speed READ speed NOTIFY selectedModelChanged)
    Q_PROPERTY(int accuracy READ accuracy NOTIFY selectedModelChanged)
    Q_PROPERTY(QString size READ size NOTIFY selectedModelChanged)
    Q_PROPERTY(bool isEnglishOnly READ isEnglishOnly NOTIFY selectedModelChanged)
    Q_PROPERTY(double downloadProgress READ downloadProgress NOTIFY downloadStateChanged)
    Q_PROPERTY(bool isDownloading READ isDownloading NOTIFY downloadStateChanged)
    Q_PROPERTY(bool isDownloadComplete READ isDownloadComplete NOTIFY downloadStateChanged)
    Q_PROPERTY(QString buttonTitle READ buttonTitle NOTIFY downloadStateChanged)
    Q_PROPERTY(bool buttonDisabled READ isDownloading NOTIFY downloadStateChanged)
public:
    explicit ModelPageModel(QObject* parent = nullptr);
    ModeManager* modeManager() const { return modeManager_; }
    void setModeManager(ModeManager* manager);
    ModelManager* modelManager() const { return modelManager_; }
    void setModelManager(ModelManager* manager);

    const Model& selectedModel() const { return selected_; }
    // "We recommend the " + the model's name + " model".
    static QString titleFor(const Model& model);
    QString title() const { return titleFor(selected_); }
    QString modelId() const { return selected_.id; }
    QString modelName() const { return selected_.name; }
    QString formatId() const { return selected_.format.id; }
    int speed() const { return selected_.speed; }
    int accuracy() const { return selected_.accuracy; }
    QString size() const { return selected_.size; }
    bool isEnglishOnly() const { return selected_.isEnglishOnly(); }
    double downloadProgress() const;
    bool isDownloading() const;
    bool isDownloadComplete() const;
    QString buttonTitle() const;

    // Takes the recommendation and reads the models folder (when the page is shown).
    Q_INVOKABLE void appear();
    // "Download", or "Continue" once the file is present; nothing while downloading.
    Q_INVOKABLE void pressMainButton();

signals:
    void modeManagerChanged();
    void modelManagerChanged();
    void selectedModelChanged();
    void downloadStateChanged();
    void completed();

private:
    void continueWithModel();

    QPointer<ModeManager> modeManager_;
    QPointer<ModelManager> modelManager_;
    Model selected_;
};

// Microphone: the audio manager's input devices, the device choice and the permission
// (granted when an input can be opened); the main button advances only once an input can
// be opened, and says why when it cannot.
class MicrophonePageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(AudioManager* audioManager READ audioManager WRITE setAudioManager NOTIFY audioManagerChanged)
    Q_PROPERTY(AudioDeviceList* devices READ devices NOTIFY devicesChanged)
    Q_PROPERTY(QString selectedDeviceID READ selectedDeviceID WRITE setSelectedDeviceID NOTIFY selectedDeviceIDChanged)
    Q_PROPERTY(bool useDefaultAudioDevice READ useDefaultAudioDevice WRITE setUseDefaultAudioDevice NOTIFY
                   useDefaultAudioDeviceChanged)
    Q_PROPERTY(bool hasPermission READ hasPermission NOTIFY permissionChanged)
    Q_PROPERTY(QString buttonTitle READ buttonTitle NOTIFY permissionChanged)
    Q_PROPERTY(QString refusal READ refusal NOTIFY permissionChanged)
public:
    explicit MicrophonePageModel(QObject* parent = nullptr);
    AudioManager* audioManager() const { return audio_; }
    void setAudioManager(AudioManager* manager);
    // The audio manager's own list of input devices; none without a manager.
    AudioDeviceList* devices() const { return audio_ ? audio_->inputDeviceList() : nullptr; }
    QString selectedDeviceID() const;
    void setSelectedDeviceID(const QString& uniqueID);
    bool useDefaultAudioDevice() const;
    void setUseDefaultAudioDevice(bool on);
    bool hasPermission() const { return hasPermission_; }
    QString buttonTitle() const;
    // Why the microphone could not be opened; empty until a request was refused.
    QString refusal() const { return refusal_; }

    // Refreshes the device list and reads the permission (when the page is shown).
    Q_INVOKABLE void appear();
    Q_INVOKABLE void pressMainButton();

signals:
    void audioManagerChanged();
    void devicesChanged();
    void selectedDeviceIDChanged();
    void useDefaultAudioDeviceChanged();
    void permissionChanged();
    void completed();

private:
    void permissionAnswered(bool granted);

    QPointer<AudioManager> audio_;
    bool hasPermission_ = false;
    QString refusal_;
};

// First dictation: shows the registrar's toggle-recording shortcut (and offers the
// recorder when the desktop does not deliver it), and follows the application's
// recordings through the notification hub.
// recordingStarted switches the texts; each recordingComplete restarts one 1 s timer
// that moves the flow on. The timer dies with the page, and "skip this" stops it, so the
// flow never moves on twice.
class DictationPageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(ShortcutRegistrar* registrar READ registrar WRITE setRegistrar NOTIFY registrarChanged)
    Q_PROPERTY(bool showStop READ showStop NOTIFY showStopChanged)
    Q_PROPERTY(QString title READ title NOTIFY showStopChanged)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY showStopChanged)
    Q_PROPERTY(double keyScale READ keyScale NOTIFY keyScaleChanged)
    Q_PROPERTY(QStringList keyCaps READ keyCaps NOTIFY shortcutStateChanged)
    Q_PROPERTY(QString shortcutText READ shortcutText NOTIFY shortcutStateChanged)
    Q_PROPERTY(bool offerRecorder READ offerRecorder NOTIFY shortcutStateChanged)
    Q_PROPERTY(QString shortcutProblem READ shortcutProblem NOTIFY shortcutStateChanged)
    Q_PROPERTY(bool completionPending READ completionPending NOTIFY completionPendingChanged)
public:
    explicit DictationPageModel(QObject* parent = nullptr);
    ShortcutRegistrar* registrar() const { return registrar_; }
    void setRegistrar(ShortcutRegistrar* registrar);
    bool showStop() const { return showStop_; }
    QString title() const;
    QString subtitle() const;
    double keyScale() const { return keyScale_; }
    // The key-cap labels of a shortcut description: "Ctrl+Alt+Space" gives "ctrl", "alt",
    // "spacebar"; an empty description gives the default's "alt", "spacebar".
    static QStringList keyCapsFor(const QString& description);
    QStringList keyCaps() const;
    // The combination in force, in Linux words ("Alt+Space"); empty when there is none.
    QString shortcutText() const;
    // No toggle shortcut could be grabbed: the page offers the shortcut recorder.
    bool offerRecorder() const;
    QString shortcutProblem() const;
    bool completionPending() const { return completeTimer_.isActive(); }

    Q_INVOKABLE void skip();
    // Stores a combination from the shortcut recorder: a Qt key and Qt modifiers.
    Q_INVOKABLE void recordShortcut(int key, int modifiers);

    // Ends the pending move to the next page (the page goes away).
    Q_INVOKABLE void stop();

signals:
    void registrarChanged();
    void showStopChanged();
    void keyScaleChanged();
    void shortcutStateChanged();
    void completionPendingChanged();
    void completed();

private:
    void pulse();
    void setKeyScale(double scale);

    QPointer<ShortcutRegistrar> registrar_;
    bool showStop_ = false;
    double keyScale_ = 1.0;
    QTimer completeTimer_;
    QTimer pulseTimer_;
};

// App menu: every settingsPresented while the page is shown moves the flow on.
class AppMenuPageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
public:
    explicit AppMenuPageModel(QObject* parent = nullptr);
signals:
    void completed();
};

// Completion: the two contact buttons open the addresses of the stored settings.
class CompletionPageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
public:
    using QObject::QObject;
    // The community chat's invite address; nothing happens when it is not a web address.
    Q_INVOKABLE bool openCommunity();
    // A mail link to the makers' contact address.
    Q_INVOKABLE bool openEmail();
};
