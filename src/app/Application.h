#pragma once

#include <QObject>
#include <QStringList>
#include <memory>

namespace sayloft::app {

class AppDelegate;

// Builds every long-lived object of the program, in start-up order, and binds the
// dictation controller to them.
class Application : public QObject {
    Q_OBJECT
public:
    Application();
    ~Application() override;

    void start();
    // Arguments of this start or of a later one forwarded by a second instance.
    void open(const QStringList& arguments);
    AppDelegate& delegate();

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

} // namespace sayloft::app
