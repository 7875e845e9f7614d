#pragma once

#include "core/ServiceLocator.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>

// The application that owns the active window.
struct FrontApplication {
    qint64 pid = 0;
    quint32 windowId = 0;
    QString name; // the desktop entry's Name=, else the window class, else the program
    QString identifier; // the desktop entry id ("firefox", "org.gnome.gedit"), else the window class
    QString iconName; // Icon= of the desktop entry (theme name or path), may be empty
    QString desktopFile;
    QStringList categories; // Categories= of the desktop entry
    QString wmClassInstance;
    QString wmClassName;
    QString executable;
    QString windowTitle;
    // Read on request: a browser's page address, none for other applications (or when
    // it cannot be read), and its host ("" when the address has none).
    std::optional<QString> url;
    std::optional<QString> domain;

    friend bool operator==(const FrontApplication&, const FrontApplication&) = default;
};

// current() gives the process-wide provider (EWMH on the X display unless a test installed another).
class FrontAppProvider : public QObject, public ServiceLocator<FrontAppProvider> {
    Q_OBJECT
public:
    using QObject::QObject;
    // None when no window is active or the active window cannot be read.
    virtual std::optional<FrontApplication> frontmostApplication() = 0;

signals:
    // Another application became active (main thread).
    void applicationActivated(const FrontApplication& application);

private:
    friend ServiceLocator<FrontAppProvider>;
    static FrontAppProvider& standard(); // EWMH on the X display
};

// EWMH: _NET_ACTIVE_WINDOW of the root window, then _NET_WM_PID, WM_CLASS and the
// desktop entry; watches the root window for activation changes.
class EwmhFrontAppProvider : public FrontAppProvider {
    Q_OBJECT
public:
    explicit EwmhFrontAppProvider(QObject* parent = nullptr);
    ~EwmhFrontAppProvider() override;
    std::optional<FrontApplication> frontmostApplication() override;

private:
    void readEvents();
    struct Impl;
    Impl* d;
};

class FakeFrontAppProvider : public FrontAppProvider {
    Q_OBJECT
public:
    using FrontAppProvider::FrontAppProvider;
    std::optional<FrontApplication> frontmostApplication() override { return front; }
    void activate(const FrontApplication& app)
    {
        front = app;
        emit applicationActivated(app);
    }
    std::optional<FrontApplication> front;
};
