#pragma once

#include "models/ModelManager.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// What a model card shows and does, from the values of its row.
class ModelCards : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    enum class DownloadState { NotDownloaded, Downloading, Downloaded };
    Q_ENUM(DownloadState)
    enum class ClickAction { Download, Cancel, ConfirmDelete };
    Q_ENUM(ClickAction)

    using QObject::QObject;

    // p: the model's download progress (0 with no entry, 1 with its file present).
    Q_INVOKABLE static DownloadState downloadState(double p);
    Q_INVOKABLE static ClickAction clickAction(double p);
    // The state control's symbol; the delete icon's once the file is present.
    Q_INVOKABLE static QString symbolName(double p);
    // Carries out the click for the state shown (progress p at the last render) and
    // says what it did; ConfirmDelete leaves the deletion to the confirmation.
    Q_INVOKABLE static ClickAction click(ModelManager* manager, const QString& modelId, double p);

    // The second line of a local card: "Lite", "English" or "".
    Q_INVOKABLE static QString secondLine(const QString& modelId, bool isEnglishOnly);
    Q_INVOKABLE static QString secondLineInfo(const QString& modelId, bool isEnglishOnly);
    // The asset name of the logo of a model whose format provider has that id.
    Q_INVOKABLE static QString imageName(const QString& formatId);
    // Width of the rating fill, in points: 3 per rating point.
    Q_INVOKABLE static double ratingFillWidth(int value);
    Q_INVOKABLE static QString deleteMessage(const QString& modelName);
};
