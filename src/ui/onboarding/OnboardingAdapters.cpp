/*
 * Implements the onboarding's ports on top of the system locale, the accessibility service and the
 * program's managers. Questions are passed straight through without caching, and manager signals
 * are re-emitted as the ports' own signals, which tell listeners to ask again. The microphone and
 * shortcut adapters hold plain references, so their managers must outlive them; the download
 * adapter holds a weak pointer and works without a manager. A recorded key travels as Qt codes,
 * then storage text, then a parsed combination before it reaches the registrar.
 */
#include "ui/onboarding/OnboardingAdapters.h"

#include "audio/AudioManager.h"
#include "context/ShortcutRegistrar.h"
#include "core/Logging.h"
#include "models/ModelManager.h"
#include "platform/accessibility/Accessible.h"

#include <QCoreApplication>
#include <QKeySequence>
#include <QLocale>
#include <QPointer>

QStringList SystemPreferredLanguages::preferredLanguages() const
{
    return QLocale::system().uiLanguages();
}

DesktopAccessibilityPermission::DesktopAccessibilityPermission(AccessibilityService* service, QObject* parent)
    : AccessibilityPermission(parent)
    , service_(service)
{
}

AccessibilityService& DesktopAccessibilityPermission::service() const
{
    // Resolved on each call and not in the constructor, so the process-wide service is first asked
    // for when it is needed.
    return service_ ? *service_ : AccessibilityService::current();
}

bool DesktopAccessibilityPermission::isTrusted()
{
    return service().isEnabled();
}

bool DesktopAccessibilityPermission::requestAccess()
{
    return service().setEnabled(true);
}

ModelManagerDownloads::ModelManagerDownloads(ModelManager& manager, QObject* parent)
    : VoiceModelDownloads(parent)
{
    // Goes through the setter so that the signal connection is made in one place.
    setModelManager(&manager);
}

void ModelManagerDownloads::setModelManager(ModelManager* manager)
{
    if (manager == manager_)
        return;
    // Without this, a replaced manager that is still alive would go on reporting progress through
    // this object.
    if (manager_)
        disconnect(manager_, nullptr, this, nullptr);
    manager_ = manager;
    if (manager_) {
        // Only the ID is handed on; the downloaded flag and the fraction are dropped, and
        // listeners get the current value from progress().
        connect(manager_, &ModelManager::downloadEntryChanged, this,
                [this](const QString& id, bool, double) { emit progressChanged(id); });
    }
    emit modelManagerChanged();
}

double ModelManagerDownloads::progress(const QString& modelId) const
{
    // No manager reads as 0.0, the same as a download that has not started.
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

AudioManagerMicrophone::AudioManagerMicrophone(AudioManager& manager, QObject* parent)
    : MicrophoneAccess(parent)
    , manager_(manager)
{
    connect(&manager_, &AudioManager::audioInputDevicesChanged, this, &MicrophoneAccess::devicesChanged);
    connect(&manager_, &AudioManager::selectedDeviceIDChanged, this, &MicrophoneAccess::selectedDeviceIDChanged);
}

QList<AudioDevice> AudioManagerMicrophone::inputDevices() const
{
    return manager_.audioInputDevices();
}

void AudioManagerMicrophone::refreshInputDevices()
{
    manager_.refreshInputDevices();
}

QString AudioManagerMicrophone::selectedDeviceID() const
{
    return manager_.selectedDeviceID();
}

void AudioManagerMicrophone::setSelectedDeviceID(const QString& uniqueID)
{
    manager_.setSelectedDeviceID(uniqueID);
}

bool AudioManagerMicrophone::hasMicrophonePermission()
{
    return manager_.isMicrophoneAuthorized();
}

void AudioManagerMicrophone::requestMicrophonePermission(std::function<void(bool)> done)
{
    // The answer is handed on from the main thread, whatever thread gives it.
    QPointer<AudioManagerMicrophone> self(this);
    // The callback holds a weak pointer because the answer may come after this adapter is gone;
    // done is then dropped without being called. Posting to qApp moves the call to the
    // application's thread, and the queued connection means done does not run inside this function
    // even when the manager answers at once.
    manager_.requestMicrophoneAccess([self, done = std::move(done)](bool granted) {
        QMetaObject::invokeMethod(
            qApp,
            [self, done, granted] {
                // Tested at the moment of delivery, since the adapter can also be destroyed while
                // the call waits in the queue.
                if (self)
                    done(granted);
            },
            Qt::QueuedConnection);
    });
}

namespace {
const QString toggleRecording = QStringLiteral("toggleRecording");
}

RegistrarShortcut::RegistrarShortcut(ShortcutRegistrar& registrar, QObject* parent)
    : DictationShortcut(parent)
    , registrar_(registrar)
{
    connect(&registrar_, &ShortcutRegistrar::shortcutChanged, this, [this](const QString& name) {
        // The registrar reports shortcuts by name, and the others are of no interest here.
        if (name == toggleRecording)
            emit changed();
    });
    // A failed grab counts as a change too, so that listeners read again whether the shortcut is
    // active.
    connect(&registrar_, &ShortcutRegistrar::grabFailed, this, [this](const QString& name, const KeyCombo&) {
        if (name == toggleRecording)
            emit changed();
    });
}

QString RegistrarShortcut::description() const
{
    const auto combo = registrar_.shortcut(toggleRecording);
    // With no stored combination the description is empty.
    return combo ? combo->description() : QString();
}

bool RegistrarShortcut::isActive() const
{
    return registrar_.isActive(toggleRecording);
}

QString RegistrarShortcut::storageText(int key, int modifiers)
{
    QString name;
    // Letters and digits are computed from their offset in Qt's consecutive key codes: Key_D is 3
    // after Key_A, giving "d". Letters come out in lower case, unlike the upper case QKeySequence
    // would give.
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        name = QChar(u'a' + (key - Qt::Key_A));
    else if (key >= Qt::Key_0 && key <= Qt::Key_9)
        name = QChar(u'0' + (key - Qt::Key_0));
    else if (key >= Qt::Key_F1 && key <= Qt::Key_F35)
        name = QStringLiteral("F%1").arg(key - Qt::Key_F1 + 1);
    else if (key == Qt::Key_Space)
        name = QStringLiteral("space");
    else if (key == Qt::Key_Return || key == Qt::Key_Enter)
        name = QStringLiteral("Return");
    else if (key == Qt::Key_Escape)
        name = QStringLiteral("Escape");
    else if (key == Qt::Key_Tab)
        name = QStringLiteral("Tab");
    else
        name = QKeySequence(key).toString(QKeySequence::PortableText);
    // Modifiers alone make no shortcut, so a key without a name gives an empty string and not a
    // bare "Ctrl+".
    if (name.isEmpty())
        return {};
    // The modifiers are added in a fixed order, so one combination has one text whatever order the
    // keys were pressed in: Shift and Control with F5 give "Ctrl+Shift+F5". Qt's Meta is written
    // as "Super".
    QString text;
    if (modifiers & Qt::ControlModifier)
        text += QStringLiteral("Ctrl+");
    if (modifiers & Qt::AltModifier)
        text += QStringLiteral("Alt+");
    if (modifiers & Qt::ShiftModifier)
        text += QStringLiteral("Shift+");
    if (modifiers & Qt::MetaModifier)
        text += QStringLiteral("Super+");
    return text + name;
}

void RegistrarShortcut::setShortcut(int key, int modifiers)
{
    const auto combo = KeyCombo::fromStorageString(storageText(key, modifiers));
    // Text that does not parse stops here, before the registrar is touched.
    if (!combo) {
        qCWarning(lcUi).noquote() << "The recorded key has no X name; the shortcut stays";
        return;
    }
    registrar_.setShortcut(toggleRecording, combo);
}
