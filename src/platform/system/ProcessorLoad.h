#pragma once

// How many processors other work keeps busy right now.
class ProcessorLoad {
public:
    virtual ~ProcessorLoad() = default;
    // Runnable tasks other than the caller, at this moment; 0 when unknown.
    virtual int busyProcessors() = 0;

    // The reading the engines use (the kernel's run queue unless replaced).
    static ProcessorLoad& current();
    static void install(ProcessorLoad* load); // nullptr restores the default
};
