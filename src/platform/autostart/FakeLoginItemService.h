/*
 * Keeps the login item as plain public fields, so a test can set the starting status or an error
 * and read the counters afterwards.
 */
#pragma once

#include "platform/autostart/LoginItemService.h"

// In-memory login item for tests; failures can be forced.
class FakeLoginItemService final : public LoginItemService {
public:
    Status status() const override { return status_; }
    std::optional<QString> registerItem() override;
    std::optional<QString> unregisterItem() override;

    Status status_ = Status::notRegistered;
    std::optional<QString> registerError;
    std::optional<QString> unregisterError;
    int registerCalls = 0;
    int unregisterCalls = 0;
};
