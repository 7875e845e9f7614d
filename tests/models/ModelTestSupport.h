#pragma once

#include "core/Alerts.h"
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

// Records alerts instead of showing them.
class RecordingAlerts : public AlertPresenter {
public:
    RecordingAlerts() { AlertPresenter::install(this); }
    ~RecordingAlerts() override { AlertPresenter::install(nullptr); }
    void show(Style, const QString& title, const QString& informative) override { shown.append({title, informative}); }
    int ask(Style, const QString&, const QString&, const QStringList&) override { return 0; }
    QList<std::pair<QString, QString>> shown;
};

using testsupport::LogCapture;
