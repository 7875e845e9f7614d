#pragma once

#include "platform/x11/FrontApp.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// The front application, as the prompt sees it.

// What the mode manager reads of the front application (the accessibility manager
// provides it).
class ModeContextSource {
public:
    virtual ~ModeContextSource() = default;
    virtual std::optional<FrontApplication> frontmostApplicationInfo() = 0;
    // One line describing the focused element; none when nothing has the focus.
    virtual std::optional<QString> focusedElementDescription() = 0;
    // Person and user names of the front window. Answers later, on the main thread,
    // unless context is gone; empty when there are none or the tree cannot be read.
    virtual void namesFromFrontWindow(QObject* context, std::function<void(const QStringList&)> done) = 0;
    // frontmostApplicationInfo and (when there is a front application)
    // focusedElementDescription together. Answers later, on the main thread, unless context
    // is gone; sources that read another program read it off the main thread.
    using FrontApplicationDone
        = std::function<void(std::optional<FrontApplication>, std::optional<QString> focusedElementDescription)>;
    virtual void readFrontApplication(QObject* context, FrontApplicationDone done)
    {
        auto application = frontmostApplicationInfo();
        auto focused = application ? focusedElementDescription() : std::nullopt;
        QMetaObject::invokeMethod(
            context, [done, application, focused] { done(application, focused); }, Qt::QueuedConnection);
    }
};

// The clipboard watcher, kept by the mode manager for its users.
class ClipboardTextSource {
public:
    virtual ~ClipboardTextSource() = default;
    // Text copied within the last given seconds; empty when none.
    virtual QString recentClipboardText(double withinSeconds) = 0;
};

// Fixed answers for tests and for running without an accessibility backend.
class FakeModeContextSource : public ModeContextSource {
public:
    std::optional<FrontApplication> application;
    std::optional<QString> focusedElement;
    QStringList names;
    int namesRequests = 0;
    int focusedElementRequests = 0;

    std::optional<FrontApplication> frontmostApplicationInfo() override { return application; }
    std::optional<QString> focusedElementDescription() override
    {
        ++focusedElementRequests;
        return focusedElement;
    }
    void namesFromFrontWindow(QObject* context, std::function<void(const QStringList&)> done) override;
};

class FakeClipboardTextSource : public ClipboardTextSource {
public:
    QString text;
    QString recentClipboardText(double) override { return text; }
};
