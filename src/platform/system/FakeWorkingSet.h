#pragma once

#include "platform/system/WorkingSet.h"

// Counts the requests, for tests.
class FakeWorkingSet final : public WorkingSet {
public:
    bool releaseFilePages() override
    {
        ++releases;
        return true;
    }
    int releases = 0;
};
