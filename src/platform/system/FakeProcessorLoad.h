/*
 * Reports a preset number of busy processors, which a test may change between calls.
 */
#pragma once

#include "platform/system/ProcessorLoad.h"

// A fixed reading for tests.
class FakeProcessorLoad final : public ProcessorLoad {
public:
    explicit FakeProcessorLoad(int busy = 0)
        : busy(busy)
    {
    }
    int busyProcessors() override { return busy; }
    int busy;
};
