#pragma once

#include "audio/AudioManager.h"
#include "context/ShortcutRegistrar.h"
#include "core/Notifications.h"
#include "models/ModelManager.h"
#include "modes/ModeManager.h"
#include "settings/UserDefaults.h"
#include "platform/accessibility/FakeAccessibility.h"
#include "platform/audio/FakeAudio.h"
#include "platform/x11/GlobalShortcuts.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QQuickItem>
#include <QQuickWindow>
#include <gtest/gtest.h>
#include <memory>

namespace onboardingtest {

// The session's accessibility switch as the page sees it: a request is counted and
// answered, and the switch reads as the test sets it.
class PageAccessibility : public FakeAccessibilityService {
public:
    PageAccessibility() { AccessibilityService::install(this); }
    ~PageAccessibility() override { AccessibilityService::install(nullptr); }
    bool isEnabled() override
    {
        ++trustQueries;
        return trusted;
    }
    bool setEnabled(bool) override
    {
        ++requests;
        return requestSucceeds;
    }
    bool trusted = false;
    bool requestSucceeds = true;
    int trustQueries = 0;
    int requests = 0;
};

// The real audio manager over an in-memory sound server with two inputs, the first the
// default; an input can be opened unless the test says otherwise.
struct PageAudio {
    PageAudio()
    {
        control.sources
            = {AudioDevice{1, QStringLiteral("alsa_input.builtin"), QStringLiteral("Built-in Audio"), 1, 48000},
               AudioDevice{2, QStringLiteral("alsa_input.usb"), QStringLiteral("USB Microphone"), 1, 48000}};
        control.defaultSourceName = QStringLiteral("alsa_input.builtin");
        manager = std::make_unique<AudioManager>(control, sounds);
        manager->refreshInputDevices();
        testsupport::waitFor([this] { return manager->audioInputDevices().size() == 2; });
    }
    // The server's inputs change (a device plugged in or out).
    void setSources(QList<AudioDevice> sources)
    {
        control.sources = std::move(sources);
        emit control.inputSourcesChanged();
    }
    FakeAudioDeviceControl control;
    FakeSoundPlayer sounds;
    std::unique_ptr<AudioManager> manager;
};

// The real shortcut registrar over a fake desktop, with Alt+Space stored and grabbed as
// the toggle-recording shortcut.
struct PageShortcuts {
    PageShortcuts()
    {
        registrar.onKeyDown(QStringLiteral("toggleRecording"), [] {});
        registrar.setShortcut(QStringLiteral("toggleRecording"), altSpace);
    }
    // Another program takes Alt+Space (or lets it go): the registrar grabs it anew.
    void setHeldElsewhere(bool held)
    {
        desktop.refused = held ? QList<KeyCombo>{altSpace} : QList<KeyCombo>{};
        registrar.setShortcut(QStringLiteral("toggleRecording"), std::nullopt);
        registrar.setShortcut(QStringLiteral("toggleRecording"), altSpace);
    }
    const KeyCombo altSpace = KeyCombo::fromStorageString(QStringLiteral("Alt+space")).value();
    FakeGlobalShortcuts desktop;
    ShortcutRegistrar registrar{&desktop};
};

// Stands in for the window's close action.
class FakeCloseAction : public QObject {
    Q_OBJECT
public:
    Q_INVOKABLE void call() { ++calls; }
    int calls = 0;
};

// Private application and models folders, fresh stored settings, and the real mode and
// model managers over them.
class OnboardingFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        testsupport::resetUserDefaults();
        app_ = std::make_unique<testsupport::TempFolder>(true);
        data_ = std::make_unique<testsupport::TempFolder>();
        previousData_ = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", data_->path().toUtf8());
        QDir().mkpath(QDir(app_->path()).filePath("sayloft/modes"));
        models = std::make_unique<ModelManager>();
        modes = std::make_unique<ModeManager>(models.get(), nullptr, nullptr);
        modes->createDefaultMode();
    }
    void TearDown() override
    {
        modes.reset();
        models.reset();
        qputenv("XDG_DATA_HOME", previousData_);
        data_.reset();
        app_.reset();
        ModeManager::setProcessorFamilyForTesting(std::nullopt);
        testsupport::resetUserDefaults();
    }
    QString modelsFolder() const { return QDir(data_->path()).filePath("sayloft"); }
    void touchModel(const QString& fileName) const
    {
        QDir().mkpath(modelsFolder());
        QFile file(QDir(modelsFolder()).filePath(fileName));
        file.open(QIODevice::WriteOnly);
        file.write("model");
    }
    // The active mode as stored in its file.
    Mode storedActiveMode()
    {
        modes->reloadModes();
        return modes->readMode(modes->activeModeKey()).value_or(Mode());
    }
    QByteArray activeModeFile() const
    {
        QFile file(modes->modeFilePath(modes->activeModeKey()).value_or(QString()));
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }

    std::unique_ptr<ModelManager> models;
    std::unique_ptr<ModeManager> modes;

private:
    std::unique_ptr<testsupport::TempFolder> app_;
    std::unique_ptr<testsupport::TempFolder> data_;
    QByteArray previousData_;
};

// The first item below root with that objectName.
inline QQuickItem* find(QQuickItem* root, const QString& objectName)
{
    if (!root)
        return nullptr;
    if (root->objectName() == objectName)
        return root;
    for (QQuickItem* child : root->childItems())
        if (QQuickItem* found = find(child, objectName))
            return found;
    return nullptr;
}

} // namespace onboardingtest
