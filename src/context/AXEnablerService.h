#pragma once

#include "platform/x11/FrontApp.h"

#include <QObject>
#include <functional>

// Asks the desktop to expose applications' full accessibility trees: switches on the
// session's accessibility bus (org.a11y.Status.IsEnabled) and checks every application
// that becomes active until it answers, 10 attempts 0.5 s apart. Main thread only.
class AXEnablerService : public QObject {
    Q_OBJECT
public:
    explicit AXEnablerService(QObject* parent = nullptr);
    void start();
    void enable(const FrontApplication& app);
    void retry(int maximum, int attempt, std::function<bool()> work, int delayMs);
    bool tryEnable(const FrontApplication& app);
};
