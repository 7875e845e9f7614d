#pragma once

#include <QObject>

class QAction;

namespace sayloft::app {

// The "Check for Updates..." hook. The program installs nothing itself on Linux: new
// versions come from the system's packages, and a check says so.
class UpdateManager : public QObject {
    Q_OBJECT
public:
    explicit UpdateManager(QObject* parent = nullptr);

    // A new menu item that runs checkForUpdates.
    QAction* checkForUpdatesMenuItem(QObject* parent);
    void checkForUpdates();
};

} // namespace sayloft::app
