#pragma once

#include "core/ServiceLocator.h"

#include <QString>
#include <optional>

// Whether the application starts when the user logs in.
// current() gives the service the application uses (the XDG autostart entry unless replaced).
class LoginItemService : public ServiceLocator<LoginItemService> {
public:
    enum class Status { notRegistered, enabled, requiresApproval, notFound };

    virtual ~LoginItemService() = default;
    virtual Status status() const = 0;
    // Each returns an error description on failure.
    virtual std::optional<QString> registerItem() = 0;
    virtual std::optional<QString> unregisterItem() = 0;

private:
    friend ServiceLocator<LoginItemService>;
    static LoginItemService& standard();
};
