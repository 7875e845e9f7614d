#pragma once

#include "core/ServiceLocator.h"

// The pages of the program's own files (its binary and libraries) that it holds resident.
// current() gives the process's own (the kernel's page-out unless replaced).
class WorkingSet : public ServiceLocator<WorkingSet> {
public:
    virtual ~WorkingSet() = default;
    // Hands the clean pages of the program's binary and libraries back to the kernel; what is
    // still in use faults back in from the page cache or the file. Pages that other processes
    // map too stay, and so do data files mapped read-only (a language model's weights). Returns
    // false when the kernel refuses.
    virtual bool releaseFilePages() = 0;

private:
    friend ServiceLocator<WorkingSet>;
    static WorkingSet& standard();
};
