#pragma once

#include "platform/x11/FrontApp.h"
#include "support/TestSupport.h"

#include <chrono>
#include <functional>
#include <optional>

// The front application once one that matches is in front; nullopt when none did in time.
inline std::optional<FrontApplication>
waitForFrontApplication(const std::function<bool(const FrontApplication&)>& matches, std::chrono::milliseconds timeout)
{
    EwmhFrontAppProvider provider;
    std::optional<FrontApplication> front;
    const bool found = testsupport::waitFor(
        [&] {
            front = provider.frontmostApplication();
            return front && matches(*front);
        },
        timeout);
    return found ? front : std::nullopt;
}

// The front application once a window of this class is in front.
inline std::optional<FrontApplication> waitForFrontWindowClass(const QString& wmClass,
                                                               std::chrono::milliseconds timeout)
{
    return waitForFrontApplication(
        [&](const FrontApplication& app) { return app.wmClassName.compare(wmClass, Qt::CaseInsensitive) == 0; },
        timeout);
}
