#pragma once

#include <QObject>
#include <QStringList>

class QLocalServer;

namespace sayloft::app {

// One running instance per user: a second start hands its arguments to the first over a
// local socket and exits.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(const QString& name, QObject* parent = nullptr);
    // True when another instance took the arguments; this process should then exit.
    bool forwardToRunningInstance(const QStringList& arguments, int timeoutMs = 2000);
    // Starts listening; false when the name cannot be claimed.
    bool listen();

signals:
    void argumentsReceived(const QStringList& arguments);

private:
    QString name_;
    QLocalServer* server_ = nullptr;
};

} // namespace sayloft::app
