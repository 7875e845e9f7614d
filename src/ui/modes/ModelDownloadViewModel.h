#pragma once

#include "models/Model.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <optional>

class ModelManager;
Q_MOC_INCLUDE("models/ModelManager.h")

// What the download view needs of the model manager: a model's progress (0 idle, a
// fraction while it downloads, 1.0 once the file is complete), start and cancel.
class ModelDownloadSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual std::optional<Model> model(const QString& id) const = 0;
    virtual double progress(const QString& id) const = 0;
    virtual void download(const QString& id) = 0;
    virtual void cancel(const QString& id) = 0;
signals:
    void progressChanged();
};

// ModelDownloadSource over ModelManager.
class ModelManagerDownloadSource : public ModelDownloadSource {
    Q_OBJECT
public:
    explicit ModelManagerDownloadSource(ModelManager* models, QObject* parent = nullptr);
    std::optional<Model> model(const QString& id) const override;
    double progress(const QString& id) const override;
    void download(const QString& id) override;
    void cancel(const QString& id) override;

private:
    QPointer<ModelManager> models_;
};

// The "Download model" view of one model: its name and size, and one action icon that
// starts the download, stops it, or shows that the file is complete.
class ModelDownloadViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(ModelManager* modelManager READ modelManager WRITE setModelManager NOTIFY sourceChanged)
    Q_PROPERTY(QString modelID READ modelID WRITE setModelID NOTIFY modelChanged)
    Q_PROPERTY(QString modelName READ modelName NOTIFY modelChanged)
    Q_PROPERTY(QString modelSize READ modelSize NOTIFY modelChanged)
    Q_PROPERTY(QString title READ title NOTIFY modelChanged)
    Q_PROPERTY(QString message READ message NOTIFY modelChanged)
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(Face face READ face NOTIFY progressChanged)
    Q_PROPERTY(QString symbol READ symbol NOTIFY progressChanged)
public:
    enum class Face { download, stop, complete };
    Q_ENUM(Face)

    explicit ModelDownloadViewModel(QObject* parent = nullptr);

    ModelManager* modelManager() const { return modelManager_; }
    void setModelManager(ModelManager* manager);
    // Replaces the model manager (tests: a fake download state). Not owned.
    void setSource(ModelDownloadSource* source);

    QString modelID() const { return modelID_; }
    void setModelID(const QString& id);
    QString modelName() const;
    QString modelSize() const;
    QString title() const;
    QString message() const;
    double progress() const;
    Face face() const;
    QString symbol() const;

    // The icon was tapped: reads the progress again; cancels above 0 (unless complete),
    // else starts the download.
    Q_INVOKABLE void tap();

signals:
    void sourceChanged();
    void modelChanged();
    void progressChanged();

private:
    void connectSource();

    QPointer<ModelManager> modelManager_;
    ModelDownloadSource* ownedSource_ = nullptr;
    QPointer<ModelDownloadSource> source_;
    QString modelID_;
    std::optional<Model> model_;
};
