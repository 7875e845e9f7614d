#pragma once

#include "ui/recording/RecordingTypes.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The interface state the recording window shows and sets: which face is up (none, the
// mode switch, the cancel question), whether the window is minimised, and the context
// captured at the recording's start. The application's state object is one.
class RecordingWindowState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the application")
    Q_PROPERTY(RecordingTypes::DisplayState displayState READ windowDisplayState WRITE setWindowDisplayState NOTIFY
                   displayStateChanged)
    Q_PROPERTY(bool isMinimized READ isMinimized WRITE setIsMinimized NOTIFY isMinimizedChanged)
    Q_PROPERTY(QString activeClipboardContent READ activeClipboardContent NOTIFY activeClipboardContentChanged)
    Q_PROPERTY(QString activeSelectionContent READ activeSelectionContent NOTIFY activeSelectionContentChanged)
public:
    using QObject::QObject;

    RecordingTypes::DisplayState windowDisplayState() const { return displayState_; }
    void setWindowDisplayState(RecordingTypes::DisplayState state);

    bool isMinimized() const { return isMinimized_; }
    void setIsMinimized(bool minimized);

    const QString& activeClipboardContent() const { return activeClipboardContent_; }
    void setActiveClipboardContent(const QString& text);

    const QString& activeSelectionContent() const { return activeSelectionContent_; }
    void setActiveSelectionContent(const QString& text);

signals:
    void displayStateChanged();
    void isMinimizedChanged();
    void activeClipboardContentChanged();
    void activeSelectionContentChanged();

private:
    RecordingTypes::DisplayState displayState_ = RecordingTypes::DisplayState::None;
    bool isMinimized_ = false;
    QString activeClipboardContent_;
    QString activeSelectionContent_;
};
