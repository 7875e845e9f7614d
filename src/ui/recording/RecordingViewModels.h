#pragma once

#include "ui/recording/RecordingTypes.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

// What the recording window reads of the rest of the program, as small observable
// objects. The application core keeps them in step with its application state,
// recorder and accessibility manager; tests and previews set them
// directly. The dictation state, the modes and the shortcuts come from their owners
// themselves.

#define SAYLOFT_RW_PROPERTY(Type, name, Setter)                                                                        \
public:                                                                                                                \
    Type name() const                                                                                                  \
    {                                                                                                                  \
        return name##_;                                                                                                \
    }                                                                                                                  \
    void Setter(const Type& value)                                                                                     \
    {                                                                                                                  \
        if (name##_ == value)                                                                                          \
            return;                                                                                                    \
        name##_ = value;                                                                                               \
        emit name##Changed();                                                                                          \
    }                                                                                                                  \
                                                                                                                       \
private:                                                                                                               \
    Type name##_

// The application state fields the window reads (and writes displayState to none).
class ApplicationStateViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the application")
    Q_PROPERTY(
        RecordingTypes::DisplayState displayState READ displayState WRITE setDisplayState NOTIFY displayStateChanged)
    Q_PROPERTY(bool isMinimized READ isMinimized WRITE setIsMinimized NOTIFY isMinimizedChanged)
    Q_PROPERTY(QString activeClipboardContent READ activeClipboardContent WRITE setActiveClipboardContent NOTIFY
                   activeClipboardContentChanged)
    Q_PROPERTY(QString activeSelectionContent READ activeSelectionContent WRITE setActiveSelectionContent NOTIFY
                   activeSelectionContentChanged)
public:
    using QObject::QObject;
signals:
    void displayStateChanged();
    void isMinimizedChanged();
    void activeClipboardContentChanged();
    void activeSelectionContentChanged();
    SAYLOFT_RW_PROPERTY(RecordingTypes::DisplayState, displayState, setDisplayState)
        = RecordingTypes::DisplayState::None;
    SAYLOFT_RW_PROPERTY(bool, isMinimized, setIsMinimized) = false;
    SAYLOFT_RW_PROPERTY(QString, activeClipboardContent, setActiveClipboardContent);
    SAYLOFT_RW_PROPERTY(QString, activeSelectionContent, setActiveSelectionContent);
};

// The recorder's level values (0 to 100, oldest first).
class RecorderViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the application")
    Q_PROPERTY(QList<double> reducedSamples READ reducedSamples WRITE setReducedSamples NOTIFY reducedSamplesChanged)
public:
    using QObject::QObject;
signals:
    void reducedSamplesChanged();
    SAYLOFT_RW_PROPERTY(QList<double>, reducedSamples, setReducedSamples);
};

// The front application, as the accessibility manager reports it.
struct FrontApplicationInfo {
    QString name;
    QString url;
    QString domain;
};

class FrontApplicationViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the application")
    Q_PROPERTY(QString activeAppName READ activeAppName NOTIFY activeAppChanged)
    Q_PROPERTY(QUrl activeAppIcon READ activeAppIcon NOTIFY activeAppChanged)
public:
    using QObject::QObject;
    using InfoProvider = std::function<std::optional<FrontApplicationInfo>()>;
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
