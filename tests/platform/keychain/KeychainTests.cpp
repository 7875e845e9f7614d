// The in-memory keychain and the session's Secret Service.
#include "platform/keychain/Keychain.h"
#include "platform/keychain/MemoryKeychain.h"
#include "support/TestSupport.h"

#include <QUuid>
#include <gtest/gtest.h>
#include <optional>

using namespace testsupport;

namespace {

// Waits until a completion has filled the slot or ms have passed, then returns a copy of the slot.
// An empty return means the time ran out, so callers assert has_value() before they read the
// result.
std::optional<KeychainResult> waitForResult(std::optional<KeychainResult>& slot, int ms = 15000)
{
    waitFor([&] { return slot.has_value(); }, std::chrono::milliseconds(ms));
    return slot;
}

} // namespace

TEST(Keychain, MemoryKeychainCompletesLaterAndDropsCompletionsOfDestroyedContexts)
{
    MemoryKeychain keychain;
    std::optional<KeychainResult> result;
    keychain.readSecret("svc", "acct", nullptr, [&](const KeychainResult& r) { result = r; });
    EXPECT_FALSE(result.has_value()) << "never completes inside the call";
    ASSERT_TRUE(waitForResult(result).has_value());
    EXPECT_EQ(result->status, KeychainResult::Status::notFound);

    bool called = false;
    {
        // The context dies at the end of this block, before the completion has had a chance to
        // run.
        QObject context;
        keychain.writeSecret("svc", "acct", "s", &context, [&](const KeychainResult&) { called = true; });
    }
    // Gives a completion that is still pending time to run; without this wait the next check would
    // pass too early to prove anything.
    spin(std::chrono::milliseconds(20));
    EXPECT_FALSE(called);
    // Only the completion is dropped: the write itself has taken effect.
    EXPECT_EQ(keychain.storedSecret("svc", "acct"), "s");
}

// Runs against the session's Secret Service (the headless session unlocks a keyring).
TEST(Keychain, SecretServiceRoundTripWithTimeOut)
{
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) << "run under scripts/headless-session";
    SecretServiceKeychain keychain(std::chrono::seconds(5));
    // A fresh UUID keeps this item apart from any that an aborted run left in the keyring.
    const QString service = "sayloft-test-" + QUuid::createUuid().toString(QUuid::WithoutBraces);

    std::optional<KeychainResult> result;
    keychain.writeSecret(service, "acct", "s3cr\u00e9t", nullptr, [&](const KeychainResult& r) { result = r; });
    ASSERT_TRUE(waitForResult(result).has_value());
    ASSERT_TRUE(result->ok()) << result->message.toStdString();

    // Emptied before the next call, or the old value would end the wait at once and be checked as
    // the new result.
    result.reset();
    keychain.readSecret(service, "acct", nullptr, [&](const KeychainResult& r) { result = r; });
    ASSERT_TRUE(waitForResult(result).has_value());
    ASSERT_TRUE(result->ok()) << result->message.toStdString();
    EXPECT_EQ(result->secret, QString("s3cr\u00e9t"));

    result.reset();
    keychain.deleteSecret(service, "acct", nullptr, [&](const KeychainResult& r) { result = r; });
    ASSERT_TRUE(waitForResult(result).has_value());
    EXPECT_TRUE(result->ok());

    result.reset();
    // Reads once more, since ok() above only says that the deletion was reported as done.
    keychain.readSecret(service, "acct", nullptr, [&](const KeychainResult& r) { result = r; });
    ASSERT_TRUE(waitForResult(result).has_value());
    EXPECT_EQ(result->status, KeychainResult::Status::notFound);
}
