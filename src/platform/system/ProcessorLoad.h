#pragma once

#include "core/ServiceLocator.h"

// How many processors other work keeps busy right now.
// current() gives the reading the engines use (the kernel's run queue unless replaced).
class ProcessorLoad : public ServiceLocator<ProcessorLoad> {
public:
    virtual ~ProcessorLoad() = default;
    // Runnable tasks other than the caller, at this moment; 0 when unknown.
    virtual int busyProcessors() = 0;

private:
    friend ServiceLocator<ProcessorLoad>;
    static ProcessorLoad& standard();
};
