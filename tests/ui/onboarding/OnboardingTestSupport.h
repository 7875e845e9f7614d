#pragma once

#include "core/Notifications.h"
#include "models/ModelManager.h"
#include "modes/ModeManager.h"
#include "settings/UserDefaults.h"
#include "support/TestSupport.h"
#include "ui/onboarding/OnboardingPorts.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QQuickItem>
#include <QQuickWindow>
#include <gtest/gtest.h>
#include <memory>

namespace onboardingtest {

class FakeAccessibility : public AccessibilityPermission {
public:
    bool isTrusted() override
    {
        ++trustQueries;
        return trusted;
    }
    bool requestAccess() override
    {
        ++requests;
        return requestSucceeds;
    }
    bool trusted = false;
    bool requestSucceeds = true;
    int trustQueries = 0;
    int requests = 0;
};

class FakeLanguages : public PreferredLanguages {
public:
    QStringList preferredLanguages() const override { return languages; }
    QStringList languages;
};

// Download state as the model manager keeps it: an entry per model id, none when idle.
class FakeDownloads : public VoiceModelDownloads {
public:
    double progress(const QString& id) const override { return state.value(id, 0.0); }
    void refresh() override
    {
        ++refreshes;
        for (const QString& id : onDisk)
            state[id] = 1.0;
        for (const QString& id : gone)
            state.remove(id);
    }
    void download(const Model& model) override
    {
        downloads.append(model.id);
        set(model.id, 0.01);
    }
    void set(const QString& id, double value)
    {
        state[id] = value;
        emit progressChanged(id);
    }
    void clear(const QString& id)
    {
        state.remove(id);
        emit progressChanged(id);
    }
    QHash<QString, double> state;
    QStringList onDisk;
    QStringList gone; // files deleted behind the page's back
    QStringList downloads;
    int refreshes = 0;
};

class FakeMicrophone : public MicrophoneAccess {
public:
    QList<InputDevice> inputDevices() const override { return devices; }
    void refreshInputDevices() override { ++refreshes; }
    QString selectedDeviceID() const override { return selected; }
    void setSelectedDeviceID(const QString& id) override
    {
        selected = id;
        emit selectedDeviceIDChanged();
    }
    bool hasMicrophonePermission() override { return permission; }
    void requestMicrophonePermission(std::function<void(bool)> done) override
    {
        ++requests;
        done(grantOnRequest);
    }
    QList<InputDevice> devices{{QStringLiteral("Built-in Audio"), QStringLiteral("alsa_input.builtin")},
                               {QStringLiteral("USB Microphone"), QStringLiteral("alsa_input.usb")}};
    QString selected = QStringLiteral("alsa_input.builtin");
    bool permission = false;
    bool grantOnRequest = false;
    int refreshes = 0;
    int requests = 0;
};

class FakeShortcut : public DictationShortcut {
public:
    QString description() const override { return text; }
    bool isActive() const override { return active; }
    void setShortcut(int key, int modifiers) override
    {
        recorded.append({key, modifiers});
        emit changed();
    }
    QString text = QStringLiteral("Alt+Space");
    bool active = true;
    QList<std::pair<int, int>> recorded;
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
