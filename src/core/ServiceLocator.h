#pragma once

#include <atomic>

// The process-wide instance of a facility, found one way for every facility: the
// standard backend, made on first use and kept for the process, unless another was installed
// (tests install fakes; install(nullptr) brings the standard one back). Safe from any thread.
// The caller keeps an installed instance alive while it is installed.
//
//     class Keychain : public ServiceLocator<Keychain> {
//         ...
//     private:
//         friend ServiceLocator<Keychain>;
//         static Keychain& standard(); // the Secret Service backend, defined beside it
//     };
template <typename Facility> class ServiceLocator {
public:
    static Facility& current()
    {
        Facility* installed = slot().load(std::memory_order_acquire);
        return installed ? *installed : Facility::standard();
    }
    static void install(Facility* facility) { slot().store(facility, std::memory_order_release); }

private:
    static std::atomic<Facility*>& slot()
    {
        static std::atomic<Facility*> installed{nullptr};
        return installed;
    }
};
