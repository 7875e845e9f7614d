#pragma once

// The pages of the program's own files (its binary and libraries) that it holds resident.
class WorkingSet {
public:
    virtual ~WorkingSet() = default;
    // Hands the clean pages of every read-only file mapping back to the kernel; what is still in
    // use faults back in from the page cache or the file. Pages that other processes map too
    // stay. Returns false when the kernel refuses.
    virtual bool releaseFilePages() = 0;

    // The process's own (the kernel's page-out unless replaced).
    static WorkingSet& current();
    static void install(WorkingSet* set); // nullptr restores the default
};
