#pragma once

#include "platform/accessibility/AccessibleTypes.h"
#include "platform/x11/FrontApp.h"

#include <QObject>
#include <QSet>
#include <functional>
#include <optional>

// Asks the desktop to expose applications' full accessibility trees: switches on the
// session's accessibility bus (org.a11y.Status IsEnabled) and the screen-reader flag
// (ScreenReaderEnabled) that Qt-, Chromium- and Electron-based programs wait for, and
// the GNOME toolkit setting (org.gnome.desktop.interface toolkit-accessibility) where
// the desktop has it. The screen-reader flag gets back the value start() found when the
// program quits (or the service ends). Then checks every application that becomes
// active, 0.5 s apart, until it shows a window with content on the bus. One that shows no
// window for 10 checks, or whose windows stay empty for 10 checks after they appeared (a
// browser fills its window seconds after showing it), is reported once. The checks run
// on a pool thread past the accessibility thread's requests, so that a program slow to
// answer them holds up none of a dictation's reads. Main thread only; start it when the
// user has allowed accessibility.
class AXEnablerService : public QObject {
    Q_OBJECT
public:
    explicit AXEnablerService(QObject* parent = nullptr);
    ~AXEnablerService() override;
    void start();
    void enable(const FrontApplication& app);
    static constexpr int checkIntervalMs = 500;
    static constexpr int checkBudgetMs = 1000;
    static constexpr int checksWithoutWindow = 10;
    static constexpr int checksWithEmptyWindow = 10;

    // What one check saw of an application.
    using Seen = WindowExposure;
    // Blocking, within checkBudgetMs; off the main thread.
    static Seen check(const FrontApplication& app);
    // Whether the application (by identifier) was found to expose no tree.
    bool exposesNoTree(const QString& identifier) const { return withoutTree_.contains(identifier); }

    // What the user is told of an application that shows no tree.
    static QString noAccessibilityTreeText(const QString& applicationName);

signals:
    // The application shows no accessibility tree even with the switches on: its text and
    // context cannot be read, and a paste into it is confirmed only once its field can be.
    void noAccessibilityTree(const QString& applicationName, const QString& identifier);
    // The same, with the text the user is told.
    void noAccessibilityTreeNotice(const QString& applicationName, const QString& text);

private:
    // The checks so far: all of them, and those since a window appeared.
    void checkAgain(const FrontApplication& app, int checks, int checksSinceWindow);
    void seen(const FrontApplication& app, Seen what, int checks, int checksSinceWindow);
    // Gives the screen-reader flag the value start() found.
    void restoreScreenReaderFlag();
    QSet<QString> withoutTree_;
    std::optional<bool> screenReaderFound_; // what start() found, while it is to be given back
};
