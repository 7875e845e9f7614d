/*
 * Decides what the onboarding pages show and when they move on. Button presses and outside events
 * change a little state, a change signal makes the bindings read the getters again, and
 * completed() asks the flow to go on. The managers are set from outside, held weakly and may be
 * null, so methods check them before use. Set them before appear(), which reads them once. Choices
 * end up in the active mode, in UserDefaults or in the registrar.
 */
#include "ui/onboarding/OnboardingPages.h"

#include "core/Logging.h"
#include "core/Notifications.h"
#include "engines/Language.h"
#include "models/DownloadProgress.h"
#include "modes/ModeManager.h"
#include "platform/accessibility/Accessible.h"
#include "settings/UserDefaults.h"
#include "ui/kit/ShortcutText.h"
#include "ui/kit/UrlOpener.h"

#include <QFileInfo>
#include <QKeySequence>
#include <QLocale>
#include <QUrl>

namespace {
QString stringSetting(const char* key)
{
    return UserDefaults::current().stringValue(QString::fromLatin1(key));
}
} // namespace

// --- accessibility

QString AccessibilityPageModel::buttonTitle() const
{
    return hasClickedOpen_ ? QStringLiteral("Continue") : QStringLiteral("Open accessibility preferences");
}

// Works in two stages around hasClickedOpen_. The first press only requests accessibility and
// switches the title; later presses read the service's state afresh and either complete or raise
// the alert. After a cancelled alert, the next press simply checks again.
void AccessibilityPageModel::pressMainButton()
{
    if (!hasClickedOpen_) {
        // The title changes whatever the desktop answers.
        if (!AccessibilityService::current().setEnabled(true))
            qCWarning(lcUi).noquote() << "Accessibility could not be switched on";
        hasClickedOpen_ = true;
        emit stateChanged();
        return;
    }
    if (AccessibilityService::current().isEnabled()) {
        emit completed();
        return;
    }
    showAlert_ = true;
    emit stateChanged();
}

void AccessibilityPageModel::alertContinue()
{
    showAlert_ = false;
    emit stateChanged();
    emit completed();
}

void AccessibilityPageModel::alertCancel()
{
    showAlert_ = false;
    emit stateChanged();
}

void AccessibilityPageModel::learnMore()
{
    UrlOpener::open(QUrl(stringSetting(SettingsKey::accessibilityHelpURL)));
}

// --- language

LanguagePageModel::LanguagePageModel(QObject* parent)
    : QObject(parent)
    , preferred_(QLocale::system().uiLanguages())
{
}

// Only swaps the pointer: a choice made earlier is not written to the new manager, so set it
// before appear().
void LanguagePageModel::setModeManager(ModeManager* manager)
{
    if (manager == modeManager_)
        return;
    modeManager_ = manager;
    emit modeManagerChanged();
}

void LanguagePageModel::setPreferredLanguages(const QStringList& languages)
{
    if (languages == preferred_)
        return;
    preferred_ = languages;
    emit preferredLanguagesChanged();
}

std::optional<QString> LanguagePageModel::detectLanguage(const QStringList& preferred)
{
    QString first = preferred.isEmpty() ? QStringLiteral("en") : preferred.first();
    if (first == u"C" || first == u"POSIX")
        first = QStringLiteral("en");
    // "zh-Hans-CN" gives "zh" and "en-GB" gives "en". Empty parts are skipped, so a first entry
    // that is empty or only dashes leaves no piece and falls back to English. The match below is
    // exact, including case.
    const QStringList pieces = first.split(u'-', Qt::SkipEmptyParts);
    const QString code = pieces.isEmpty() ? QStringLiteral("en") : pieces.first();
    for (const Language& language : Language::allLanguages()) {
        if (language.id == code)
            return code;
    }
    return std::nullopt;
}

void LanguagePageModel::appear()
{
    if (const auto code = detectLanguage(preferred_))
        setSelectedLanguage(*code);
}

void LanguagePageModel::setSelectedLanguage(const QString& id)
{
    if (id == selectedLanguage_)
        return;
    selectedLanguage_ = id;
    emit selectedLanguageChanged();
    if (!modeManager_) {
        qCWarning(lcUi).noquote() << "No mode manager to store the language in";
        return;
    }
    // Changes a copy of the active mode and saves it back whole, so the mode's other fields stay
    // as they are.
    Mode mode = modeManager_->activeMode();
    mode.language = id;
    modeManager_->saveMode(mode); // a failure is logged by the mode manager
}

// --- model

ModelPageModel::ModelPageModel(QObject* parent)
    : QObject(parent)
    , selected_(Model::small())
{
    // The notification comes from the download's worker: handled on this thread.
    connect(
        &Notifications::hub(), &Notifications::modelDownloadComplete, this,
        [this] {
            // Refreshed first, because the signal makes the bindings read the progress, which
            // should already reflect the new file.
            if (modelManager_)
                modelManager_->refreshDownloadState();
            emit downloadStateChanged();
        },
        Qt::QueuedConnection);
}

void ModelPageModel::setModeManager(ModeManager* manager)
{
    if (manager == modeManager_)
        return;
    modeManager_ = manager;
    emit modeManagerChanged();
}

void ModelPageModel::setModelManager(ModelManager* manager)
{
    if (manager == modelManager_)
        return;
    // Without this the old manager would go on signalling to this page, and setting it again later
    // would connect it twice.
    if (modelManager_)
        disconnect(modelManager_, nullptr, this, nullptr);
    modelManager_ = manager;
    if (modelManager_) {
        // Started, advanced, finished, failed or cancelled.
        connect(modelManager_, &ModelManager::downloadEntryChanged, this, [this](const QString& id, bool, double) {
            if (id == selected_.id)
                emit downloadStateChanged();
        });
    }
    emit modelManagerChanged();
    emit downloadStateChanged();
}

QString ModelPageModel::titleFor(const Model& model)
{
    return QStringLiteral("We recommend the ") + model.name + QStringLiteral(" model");
}

double ModelPageModel::downloadProgress() const
{
    return modelManager_ ? modelManager_->downloadProgress(selected_.id) : 0.0;
}

bool ModelPageModel::isDownloading() const
{
    return downloadprogress::isDownloading(downloadProgress());
}

bool ModelPageModel::isDownloadComplete() const
{
    return downloadprogress::isDownloaded(downloadProgress());
}

// Completion is tested first. By the page's rule a progress of 0 gives "Download", 0.4 gives
// "Downloading" and 1 gives "Continue"; without a manager the progress is 0.
QString ModelPageModel::buttonTitle() const
{
    if (isDownloadComplete())
        return QStringLiteral("Continue");
    return isDownloading() ? QStringLiteral("Downloading") : QStringLiteral("Download");
}

// The recommendation is taken before the folder is read and the signals go out, so the getters
// report on the newly selected model. Without a mode manager the constructor's Model::small()
// stands.
void ModelPageModel::appear()
{
    if (modeManager_)
        selected_ = modeManager_->recommendedVoiceModel();
    if (modelManager_)
        modelManager_->refreshDownloadState();
    emit selectedModelChanged();
    emit downloadStateChanged();
}

void ModelPageModel::pressMainButton()
{
    if (isDownloadComplete()) {
        continueWithModel();
        return;
    }
    if (isDownloading() || !modelManager_)
        return;
    modelManager_->download(selected_);
    emit downloadStateChanged();
}

// Stores the model in the active mode only when the refreshed state, the file on disk and a mode
// manager are all there. If one is missing, the mode keeps its former voice model, and completed()
// still goes out, so the user is not held on the page.
void ModelPageModel::continueWithModel()
{
    if (modelManager_)
        modelManager_->refreshDownloadState();
    // The manager's state stays "present" for a file deleted behind its back: the file decides.
    if (isDownloadComplete() && QFileInfo::exists(selected_.localPath()) && modeManager_) {
        Mode mode = modeManager_->activeMode();
        mode.voiceModelID = selected_.id;
        modeManager_->saveMode(mode);
    }
    emit downloadStateChanged();
    emit completed();
}

// --- microphone

MicrophonePageModel::MicrophonePageModel(QObject* parent)
    : QObject(parent)
{
    // A change stored elsewhere must reach the page too; both observers only signal, and the
    // getters read the value afresh.
    UserDefaults::current().observe(QString::fromLatin1(SettingsKey::useDefaultAudioDevice), this,
                                    [this](const QVariant&) { emit useDefaultAudioDeviceChanged(); });
    UserDefaults::current().observe(QString::fromLatin1(SettingsKey::selectedDeviceID), this,
                                    [this](const QVariant&) { emit selectedDeviceIDChanged(); });
}

void MicrophonePageModel::setAudioManager(AudioManager* manager)
{
    if (manager == audio_)
        return;
    if (audio_)
        disconnect(audio_, nullptr, this, nullptr);
    audio_ = manager;
    if (audio_)
        connect(audio_, &AudioManager::selectedDeviceIDChanged, this, &MicrophonePageModel::selectedDeviceIDChanged);
    emit audioManagerChanged();
    emit devicesChanged();
    emit selectedDeviceIDChanged();
}

QString MicrophonePageModel::selectedDeviceID() const
{
    // Mirrors setSelectedDeviceID: with a manager both go through it, without one both use the
    // stored setting, so a value is read from the place it was written to.
    return audio_ ? audio_->selectedDeviceID() : stringSetting(SettingsKey::selectedDeviceID);
}

void MicrophonePageModel::setSelectedDeviceID(const QString& uniqueID)
{
    if (audio_)
        audio_->setSelectedDeviceID(uniqueID);
    else
        UserDefaults::current().setValue(QString::fromLatin1(SettingsKey::selectedDeviceID), uniqueID);
}

bool MicrophonePageModel::useDefaultAudioDevice() const
{
    return UserDefaults::current().boolValue(QString::fromLatin1(SettingsKey::useDefaultAudioDevice));
}

void MicrophonePageModel::setUseDefaultAudioDevice(bool on)
{
    UserDefaults::current().setValue(QString::fromLatin1(SettingsKey::useDefaultAudioDevice), on);
}

QString MicrophonePageModel::buttonTitle() const
{
    return hasPermission_ ? QStringLiteral("Continue") : QStringLiteral("Grant Record permission");
}

void MicrophonePageModel::appear()
{
    if (!audio_)
        return;
    audio_->refreshInputDevices();
    hasPermission_ = audio_->isMicrophoneAuthorized();
    emit permissionChanged();
}

void MicrophonePageModel::pressMainButton()
{
    // Read again on each press, since the answer may have changed after the page appeared. No
    // manager counts as no permission.
    hasPermission_ = audio_ && audio_->isMicrophoneAuthorized();
    emit permissionChanged();
    if (hasPermission_) {
        emit completed();
        return;
    }
    if (!audio_)
        return;
    // The answer is handled on the main thread, whatever thread gives it.
    QPointer<MicrophonePageModel> self(this);
    // The callback and the call it posts may both run after the page is gone, so each checks a
    // weak pointer instead of relying on this.
    audio_->requestMicrophoneAccess([self](bool granted) {
        if (self)
            QMetaObject::invokeMethod(self.data(), [self, granted] {
                if (self)
                    self->permissionAnswered(granted);
            });
    });
}

void MicrophonePageModel::permissionAnswered(bool granted)
{
    {
        if (granted) {
            refusal_.clear();
            emit permissionChanged();
            emit completed();
            return;
        }
        refusal_ = QStringLiteral("No microphone could be opened. Connect one or check the sound settings, "
                                  "then press the button again.");
        qCWarning(lcUi).noquote() << "The microphone could not be opened";
        emit permissionChanged();
    }
}

// --- first dictation

DictationPageModel::DictationPageModel(QObject* parent)
    : QObject(parent)
{
    completeTimer_.setSingleShot(true);
    completeTimer_.setInterval(1000);
    pulseTimer_.setSingleShot(true);
    pulseTimer_.setInterval(300);
    connect(&completeTimer_, &QTimer::timeout, this, [this] {
        // A single-shot timer is already inactive when it times out, so completionPending reads
        // false here.
        emit completionPendingChanged();
        emit completed();
    });
    connect(&pulseTimer_, &QTimer::timeout, this, [this] { setKeyScale(1.0); });
    connect(&Notifications::hub(), &Notifications::recordingStarted, this, [this] {
        if (!showStop_) {
            showStop_ = true;
            emit showStopChanged();
        }
        pulse();
    });
    connect(&Notifications::hub(), &Notifications::recordingComplete, this, [this] {
        pulse();
        // With completions at 0 ms and 600 ms, completed() comes once, at about 1600 ms. Starting
        // before the signal makes completionPending read true.
        completeTimer_.start(); // a second completion restarts the one timer
        emit completionPendingChanged();
    });
}

namespace {
// One name for filtering the registrar's signals, looking the shortcut up and storing it; if these
// differed, the page would miss its own changes.
const QString toggleRecording = QStringLiteral("toggleRecording");
} // namespace

void DictationPageModel::setRegistrar(ShortcutRegistrar* registrar)
{
    if (registrar == registrar_)
        return;
    if (registrar_)
        disconnect(registrar_, nullptr, this, nullptr);
    registrar_ = registrar;
    if (registrar_) {
        connect(registrar_, &ShortcutRegistrar::shortcutChanged, this, [this](const QString& name) {
            if (name == toggleRecording)
                emit shortcutStateChanged();
        });
        connect(registrar_, &ShortcutRegistrar::grabFailed, this, [this](const QString& name) {
            if (name == toggleRecording)
                emit shortcutStateChanged();
        });
    }
    emit registrarChanged();
    emit shortcutStateChanged();
}

QString DictationPageModel::title() const
{
    return showStop_ ? QStringLiteral("Awesome, now say something")
                     : QStringLiteral("All set, lets start your first recording");
}

QString DictationPageModel::subtitle() const
{
    return showStop_ ? QStringLiteral("Press the shortcut again when you're done")
                     : QStringLiteral("Press the shortcut shown below");
}

QStringList DictationPageModel::keyCapsFor(const QString& description)
{
    const QString text = description.trimmed().isEmpty() ? QStringLiteral("Alt+Space") : description.trimmed();
    QStringList caps;
    // "Ctrl++" names the plus key: an empty piece stands for it.
    const QStringList pieces = text.split(u'+');
    for (int i = 0; i < pieces.size(); ++i) {
        QString piece = pieces[i].trimmed();
        // "Ctrl++" splits into "Ctrl", "" and "": the middle piece is skipped and the last one
        // gives "+", so the caps are "ctrl" and "+".
        if (piece.isEmpty()) {
            if (i == pieces.size() - 1)
                caps.append(QStringLiteral("+"));
            continue;
        }
        if (piece.compare(u"Space", Qt::CaseInsensitive) == 0)
            caps.append(QStringLiteral("spacebar"));
        else if (piece.size() == 1)
            caps.append(piece.toUpper());
        else
            caps.append(piece.toLower());
    }
    return caps;
}

QStringList DictationPageModel::keyCaps() const
{
    return keyCapsFor(shortcutText());
}

// Two cases differ here: without a registrar the default text stands in, while a registrar without
// the shortcut gives an empty text, which offerRecorder and shortcutProblem take to mean that none
// is set.
QString DictationPageModel::shortcutText() const
{
    if (!registrar_)
        return QStringLiteral("Alt+Space");
    const auto combo = registrar_->shortcut(toggleRecording);
    return combo ? combo->description() : QString();
}

bool DictationPageModel::offerRecorder() const
{
    // Without a registrar a recorded shortcut could not be stored, so the recorder is not offered.
    // Otherwise a missing combination or an inactive one is enough.
    return registrar_ && (shortcutText().isEmpty() || !registrar_->isActive(toggleRecording));
}

QString DictationPageModel::shortcutProblem() const
{
    if (!offerRecorder())
        return {};
    if (shortcutText().isEmpty())
        return QStringLiteral("No shortcut starts a recording yet. Record one:");
    return shortcutText() + QStringLiteral(" is taken by another program. Record another shortcut:");
}

void DictationPageModel::skip()
{
    // Comes first, so a timer still running cannot send a second completed() after this one.
    stop();
    emit completed();
}

void DictationPageModel::recordShortcut(int key, int modifiers)
{
    if (!registrar_)
        return;
    const auto combo = ShortcutText::keyCombo(key, modifiers);
    if (!combo) {
        qCWarning(lcUi).noquote() << "The recorded key has no X name; the shortcut stays";
        return;
    }
    registrar_->setShortcut(toggleRecording, combo);
}

void DictationPageModel::stop()
{
    if (!completeTimer_.isActive())
        return;
    completeTimer_.stop();
    emit completionPendingChanged();
}

// Grows the key caps to 1.05 and lets the timer bring them back to 1.0 after 300 ms. A pulse
// within that time sends no new scale but restarts the timer, so the caps stay large until 300 ms
// after the last pulse.
void DictationPageModel::pulse()
{
    setKeyScale(1.05);
    pulseTimer_.start();
}

void DictationPageModel::setKeyScale(double scale)
{
    if (qFuzzyCompare(scale, keyScale_))
        return;
    keyScale_ = scale;
    emit keyScaleChanged();
}

// --- app menu

AppMenuPageModel::AppMenuPageModel(QObject* parent)
    : QObject(parent)
{
    // Forwards one signal as another without keeping state; the connection ends with the page
    // model.
    connect(&Notifications::hub(), &Notifications::settingsPresented, this, &AppMenuPageModel::completed);
}

// --- completion

bool CompletionPageModel::openCommunity()
{
    const QUrl url(stringSetting(SettingsKey::communityChatURL), QUrl::StrictMode);
    // QUrl keeps the scheme in lower case, so "HTTPS" passes too; a file or mailto address is
    // turned away and the caller gets false.
    if (!url.isValid() || (url.scheme() != u"https" && url.scheme() != u"http"))
        return false;
    return UrlOpener::open(url);
}

bool CompletionPageModel::openEmail()
{
    // Trimmed before the checks, so spaces around the stored value are forgiven, while one inside
    // it, as between a display name and the address, refuses it.
    const QString address = stringSetting(SettingsKey::contactEmailAddress).trimmed();
    // One plain address: no header fields or further recipients come in through it.
    if (address.isEmpty() || address.contains(u'?') || address.contains(u'&') || address.contains(u',')
        || address.contains(u' ') || !address.contains(u'@'))
        return false;
    const QUrl url(QStringLiteral("mailto:") + address, QUrl::StrictMode);
    if (!url.isValid())
        return false;
    return UrlOpener::open(url);
}
