#pragma once

// What a dictation reads of the program in front: application, selection, focused field, names.

#include "platform/x11/FrontApp.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

struct FocusedElement {
    std::optional<QString> value;
    bool isTextInput = false;
};

class ContextPort {
public:
    virtual ~ContextPort() = default;
    virtual std::optional<FrontApplication> frontmostApplication() = 0;
    // The same, answered later on the main thread unless context is gone; ports that read
    // another program read it off the main thread.
    virtual void readFrontmostApplication(QObject* context, std::function<void(std::optional<FrontApplication>)> done)
    {
        auto application = frontmostApplication();
        QMetaObject::invokeMethod(
            context, [done, application] { done(application); }, Qt::QueuedConnection);
    }
    virtual std::optional<QString> selectedText() = 0;
    // The same, answered later on the main thread unless context is gone; ports that read
    // another program read it off the main thread.
    virtual void readSelectedText(QObject* context, std::function<void(std::optional<QString>)> done)
    {
        auto selected = selectedText();
        QMetaObject::invokeMethod(
            context, [done, selected] { done(selected); }, Qt::QueuedConnection);
    }
    virtual std::optional<FocusedElement> focusedElement() = 0;
    // The same, answered later on the main thread unless context is gone (none when nothing
    // has the focus); ports that read another program read it off the main thread.
    virtual void readFocusedElement(QObject* context, std::function<void(std::optional<FocusedElement>)> done)
    {
        auto element = focusedElement();
        QMetaObject::invokeMethod(
            context, [done, element] { done(element); }, Qt::QueuedConnection);
    }
    virtual void namesFromFrontWindow(std::function<void(QStringList)> done) = 0;
    virtual bool isAccessibilityTrusted() = 0;
};
