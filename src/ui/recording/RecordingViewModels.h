#pragma once

#include "platform/x11/FrontApp.h"
#include "ui/recording/RecordingTypes.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

// The front application as the recording window reads it. The dictation state, the modes,
// the shortcuts, the levels and the interface state come from their owners themselves.

class FrontApplicationViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the application")
    Q_PROPERTY(QString activeAppName READ activeAppName NOTIFY activeAppChanged)
    Q_PROPERTY(QUrl activeAppIcon READ activeAppIcon NOTIFY activeAppChanged)
public:
    using QObject::QObject;
    // The front application, as the accessibility manager reports it (with a browser's page).
    using InfoProvider = std::function<std::optional<FrontApplication>()>;
    using IconProvider = std::function<std::optional<QUrl>()>;
    void setProviders(InfoProvider info, IconProvider icon);

    QString activeAppName() const { return name_; }
    QUrl activeAppIcon() const { return icon_; }
    // Reads the front application: its page's domain (a browser) or its name; the icon
    // only changes when one is found; no application empties the name.
    Q_INVOKABLE void refresh();

signals:
    void activeAppChanged();

private:
    InfoProvider info_;
    IconProvider iconProvider_;
    QString name_;
    QUrl icon_;
};
