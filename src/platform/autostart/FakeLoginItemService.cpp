/*
 * Counts every attempt, failed ones included, and changes the status only when no error is forced.
 */
#include "platform/autostart/FakeLoginItemService.h"

std::optional<QString> FakeLoginItemService::registerItem()
{
    ++registerCalls;
    if (registerError)
        return registerError;
    status_ = Status::enabled;
    return std::nullopt;
}

std::optional<QString> FakeLoginItemService::unregisterItem()
{
    ++unregisterCalls;
    if (unregisterError)
        return unregisterError;
    status_ = Status::notRegistered;
    return std::nullopt;
}
