#pragma once

#include "platform/x11/FrontApp.h"

#include <QObject>
#include <QSet>
#include <functional>

// Asks the desktop to expose applications' full accessibility trees: switches on the
// session's accessibility bus (org.a11y.Status IsEnabled) and the screen-reader flag
// (ScreenReaderEnabled) that Qt-, Chromium- and Electron-based programs wait for, and
// the GNOME toolkit setting (org.gnome.desktop.interface toolkit-accessibility) where
// the desktop has it. Then checks every application that becomes active until it shows
// a window on the bus, 10 attempts 0.5 s apart; an application that never does is
// reported once. Main thread only; start it when the user has allowed accessibility.
class AXEnablerService : public QObject {
    Q_OBJECT
public:
    explicit AXEnablerService(QObject* parent = nullptr);
    void start();
    void enable(const FrontApplication& app);
    // Runs work until it succeeds, at most maximum times, delayMs apart; exhausted runs
    // when the last attempt failed.
    void retry(int maximum, int attempt, std::function<bool()> work, int delayMs, std::function<void()> exhausted = {});
    bool tryEnable(const FrontApplication& app);
    // Whether the application (by identifier) was found to expose no tree.
    bool exposesNoTree(const QString& identifier) const { return withoutTree_.contains(identifier); }

signals:
    // The application shows no accessibility tree even with the switches on: its text
    // and context cannot be read, and a paste into it cannot be confirmed.
    void noAccessibilityTree(const QString& applicationName, const QString& identifier);

private:
    QSet<QString> withoutTree_;
};
