/*
 * Covers one exchangeable backend per facility: current() gives the standard object until
 * install() names another, and install(nullptr) goes back to that same object.
 */
#include "core/ServiceLocator.h"

#include <gtest/gtest.h>

namespace {

class Greeter : public ServiceLocator<Greeter> {
public:
    virtual ~Greeter() = default;
    virtual const char* greeting() const { return "standard"; }

private:
    // Lets the base class reach the private standard(), which keeps other code from going round
    // current().
    friend ServiceLocator<Greeter>;
    static Greeter& standard()
    {
        static Greeter greeter;
        return greeter;
    }
};

class FakeGreeter final : public Greeter {
public:
    const char* greeting() const override { return "fake"; }
};

} // namespace

TEST(ServiceLocator, TheStandardBackendUnlessAnotherIsInstalled)
{
    Greeter& standard = Greeter::current();
    EXPECT_STREQ(standard.greeting(), "standard");
    EXPECT_EQ(&Greeter::current(), &standard); // made once, kept

    FakeGreeter fake;
    Greeter::install(&fake);
    EXPECT_EQ(&Greeter::current(), &fake);
    EXPECT_EQ(&FakeGreeter::current(), &fake); // one slot for the facility and its backends
    Greeter::install(nullptr);
    EXPECT_EQ(&Greeter::current(), &standard);
}
