/*
 * Gives each test a ModeManager that works in temporary folders with reset user defaults, and
 * takes it down again afterwards. SetUp redirects XDG_DATA_HOME and creates the modes folder
 * before the managers are built; TearDown destroys the managers before it restores the variable
 * and drops the folders. The file helpers bypass the manager, so a test can place content it would
 * not write itself. What the manager learns about the front application and the clipboard comes
 * from the two fake sources, which tests fill directly.
 */
#pragma once

#include "core/Notifications.h"
#include "models/ModelManager.h"
#include "modes/ModeManager.h"
#include "settings/UserDefaults.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <memory>

// A mode manager over private application and models folders.
class ModesFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        testsupport::resetUserDefaults();
        app_ = std::make_unique<testsupport::TempFolder>(true);
        data_ = std::make_unique<testsupport::TempFolder>();
        previousData_ = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", data_->path().toUtf8());
        modesFolder = QDir(app_->path()).filePath("sayloft/modes");
        QDir().mkpath(modesFolder);
        models = std::make_unique<ModelManager>();
        manager = std::make_unique<ModeManager>(models.get(), &context, &clipboard);
        // The manager is the context object, so both connections end when it is destroyed and the
        // lambdas cannot run on a fixture that is gone.
        QObject::connect(&Notifications::hub(), &Notifications::modeStateUpdated, manager.get(),
                         [this] { ++stateUpdates; });
        QObject::connect(&Notifications::hub(), &Notifications::modeActiveUpdate, manager.get(),
                         [this] { ++activeUpdates; });
    }
    void TearDown() override
    {
        // A test may have taken away write permission, and then the temporary folder could not be
        // emptied.
        QFile::setPermissions(modesFolder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The manager goes first because it was given a raw pointer to the models.
        manager.reset();
        models.reset();
        qputenv("XDG_DATA_HOME", previousData_);
        data_.reset();
        app_.reset();
        // This override is static and would otherwise carry over into the next test.
        ModeManager::setProcessorFamilyForTesting(std::nullopt);
        testsupport::resetUserDefaults();
    }
    QString modePath(const QString& name) const { return QDir(modesFolder).filePath(name); }
    void writeFile(const QString& name, const QByteArray& text)
    {
        QFile file(modePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    static void writeFileAt(const QString& path, const QByteArray& text)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    QByteArray readFile(const QString& name)
    {
        QFile file(modePath(name));
        // A missing file is not reported here: the open fails and the result is empty.
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }
    void touchModel(const QString& fileName)
    {
        QDir().mkpath(QDir(data_->path()).filePath("sayloft"));
        QFile file(QDir(data_->path()).filePath("sayloft/" + fileName));
        file.open(QIODevice::WriteOnly);
        file.write("x");
    }
    static QStringList keys(const QList<Mode>& modes)
    {
        QStringList list;
        for (const Mode& m : modes)
            list.append(m.key);
        return list;
    }
    Mode named(const QString& key)
    {
        Mode m;
        m.key = key;
        m.name = key;
        // Version 2 is what a listing upgrades older files to, so modes made here need no rewrite.
        m.version = 2;
        return m;
    }

    std::unique_ptr<testsupport::TempFolder> app_;
    std::unique_ptr<testsupport::TempFolder> data_;
    QByteArray previousData_;
    QString modesFolder;
    FakeModeContextSource context;
    FakeClipboardTextSource clipboard;
    std::unique_ptr<ModelManager> models;
    std::unique_ptr<ModeManager> manager;
    int stateUpdates = 0;
    int activeUpdates = 0;
};
