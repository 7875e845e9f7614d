/*
 * Gives a test its own data folder by pointing XDG_DATA_HOME at a temporary one until the object
 * is destroyed, and names the recorders for alerts and logs. Create it before the code under test
 * looks up its folders.
 */
#pragma once

#include "platform/alerts/FakeAlertPresenter.h"
#include "core/Logging.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <memory>

// Private models folder (its path holds a space) and application folder for one test.
class ModelFolders {
public:
    ModelFolders()
        : app_(true)
    {
        previous_ = qgetenv("XDG_DATA_HOME");
        const QString data = data_.filePath(QStringLiteral("Application Support"));
        QDir().mkpath(data);
        qputenv("XDG_DATA_HOME", data.toUtf8());
    }
    ~ModelFolders() { qputenv("XDG_DATA_HOME", previous_); }
    QString modelsFolder() const { return data_.filePath(QStringLiteral("Application Support/sayloft")); }
    QString appFolder() const { return app_.filePath(QStringLiteral("sayloft")); }
    // Creates the models folder first, since the constructor makes only its parent. An existing
    // file of that name is overwritten.
    void touchModelFile(const QString& name, const QByteArray& bytes = "x") const
    {
        QDir().mkpath(modelsFolder());
        QFile file(QDir(modelsFolder()).filePath(name));
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
    }

private:
    testsupport::TempFolder data_;
    testsupport::TempFolder app_;
    QByteArray previous_;
};

// Records alerts instead of showing them while it lives.
using RecordingAlerts = FakeAlertPresenter;

using testsupport::LogCapture;
