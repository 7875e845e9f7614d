// The makers'-service account: signing, headers, the short-lived key request against a fake
// service on 127.0.0.1.
#include "engines/ServiceAccount.h"
#include "platform/keychain/Keychain.h"
#include "platform/keychain/MemoryKeychain.h"
#include "settings/UserDefaults.h"
#include "CloudFakeServer.h"
#include "support/TestSupport.h"

#include <QUuid>
#include <gtest/gtest.h>
#include <optional>

using namespace testsupport;

namespace {

// The text expected in the signing key setting right after a reset. The fixed digests in the first
// test belong to this exact text, so changing the default means computing them again.
constexpr char defaultSigningKey[] = "5f1c2a7e-93b4-4d8a-b6e0-2c71d94f08a3";

// Waits until a keychain callback has filled the slot, up to 15 seconds by default. The slot comes
// by reference because the callback writes to the caller's variable while this function is
// waiting. On a timeout the returned optional is empty, so callers assert has_value() before they
// read the result.
std::optional<KeychainResult> waitForResult(std::optional<KeychainResult>& slot, int ms = 15000)
{
    waitFor([&] { return slot.has_value(); }, std::chrono::milliseconds(ms));
    return slot;
}

} // namespace

TEST(CloudServiceAccount, SignsWithTheStoredSigningKeyAsUtf8Text)
{
    // The setting must hold its default before the digests are taken, or a value left by another
    // test would change them.
    resetUserDefaults();
    // The 36 characters of the key are the HMAC key, not the 16 bytes of the UUID.
    EXPECT_EQ(ServiceAccount::signRequestBody(QByteArray()),
              "adc5d049d77e461167083cbcb42e03a6db6cec91509fc16fec940a55c02fab58");
    // The signed text is a device identifier followed directly by an account key, with no
    // separator: "DEVICE-1234" and "account-key" become one string.
    EXPECT_EQ(ServiceAccount::signRequestBody("DEVICE-1234account-key"),
              "ff54bce65005a8e6a2e93718dc79456640cbddad9164224cfa33cf45d1d81963");
    EXPECT_EQ(UserDefaults::current().stringValue(SettingsKey::serviceSigningKey), defaultSigningKey);

    // The same body must now give another digest, which shows that the key is read from the
    // settings for each signature and not kept from the earlier calls.
    UserDefaults::current().setValue(SettingsKey::serviceSigningKey, QStringLiteral("other"));
    EXPECT_NE(ServiceAccount::signRequestBody("DEVICE-1234account-key"),
              "ff54bce65005a8e6a2e93718dc79456640cbddad9164224cfa33cf45d1d81963");
}

TEST(CloudServiceAccount, DeviceIdentifierHashesMachineIdOrFallsBackToStoredInstallationId)
{
    resetUserDefaults();
    TempFolder folder;
    const QString machineIDFile = folder.filePath("machine-id");
    QFile file(machineIDFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The file ends in a newline here, while the header test writes the same digits without one.
    // Both expect the same identifier, so trailing white space must not enter the hash.
    file.write("0123456789abcdef0123456789abcdef\n");
    file.close();

    ServiceAccount::setMachineIDPath(machineIDFile);
    const QString id = ServiceAccount::deviceIdentifier();
    EXPECT_EQ(id, "1A7BAD68-3134-5866-5FDE-C1230EF7A6E1");
    // The raw machine id must not show through in what is sent out. The comparison ignores case
    // because the identifier is written in capitals.
    EXPECT_FALSE(id.contains("0123456789abcdef", Qt::CaseInsensitive));

    // With no file to read, the identifier comes from a generated UUID instead of a hash.
    ServiceAccount::setMachineIDPath(folder.filePath("missing"));
    const QString generated = ServiceAccount::deviceIdentifier();
    // QUuid::fromString gives a null UUID for text it can't parse, so this checks the format
    // without knowing the random value.
    EXPECT_FALSE(QUuid::fromString(generated).isNull());
    EXPECT_EQ(ServiceAccount::deviceIdentifier(), generated) << "stored and reused";
    // The path is static state that outlives this test, so it is put back for the tests that
    // follow.
    ServiceAccount::setMachineIDPath("/etc/machine-id");
}

TEST(CloudServiceAccount, AccountKeyLivesInTheKeychainAndHeadersSignIdFollowedByTrimmedKey)
{
    resetUserDefaults();
    TempFolder folder;
    QFile file(folder.filePath("machine-id"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("0123456789abcdef0123456789abcdef");
    file.close();
    ServiceAccount::setMachineIDPath(folder.filePath("machine-id"));

    MemoryKeychain keychain;
    // The stored secret has white space on both sides on purpose: the header and the signature
    // below must both use the trimmed "lic-42".
    keychain.setStoredSecret(ServiceAccount::keychainService, ServiceAccount::keychainAccount, "  lic-42\n");
    ServiceAccount account(keychain);
    int changes = 0;
    // Connected before the load starts, so that the signal can't be missed. The count also shows
    // that a single load reports a single change.
    QObject::connect(&account, &ServiceAccount::accountKeyChanged, [&] { ++changes; });
    account.loadAccountKey();
    ASSERT_TRUE(waitFor([&] { return changes == 1; }));

    const HttpHeaders headers = account.serviceAuthHeaders();
    // The checks below go by position, so the order of the three headers is part of what is
    // tested.
    ASSERT_EQ(headers.size(), 3);
    EXPECT_EQ(headers[0].first, "X-ID");
    EXPECT_EQ(headers[0].second, "1A7BAD68-3134-5866-5FDE-C1230EF7A6E1");
    EXPECT_EQ(headers[1].first, "X-License");
    EXPECT_EQ(headers[1].second, "lic-42");
    EXPECT_EQ(headers[2].first, "X-Signature");
    // The signature covers the identifier and the trimmed key, in that order. Signing the
    // untrimmed key would give another digest than the one made from the headers that are sent.
    EXPECT_EQ(headers[2].second, ServiceAccount::signRequestBody("1A7BAD68-3134-5866-5FDE-C1230EF7A6E1lic-42"));

    // A new key is written to the keychain only; a failing keychain keeps the old key.
    std::optional<KeychainResult> stored;
    // The new key is trimmed before it is written, so the keychain itself ends up with "new-key"
    // and not just the headers.
    account.setAccountKey(" new-key \n", [&](const KeychainResult& r) { stored = r; });
    ASSERT_TRUE(waitForResult(stored).has_value());
    EXPECT_TRUE(stored->ok());
    EXPECT_EQ(keychain.storedSecret(ServiceAccount::keychainService, ServiceAccount::keychainAccount), "new-key");

    keychain.failNext(KeychainResult::Status::unavailable);
    // Without this the slot would still hold the earlier success, and the next wait would end at
    // once with the wrong result.
    stored.reset();
    QString failure;
    QObject::connect(&account, &ServiceAccount::keychainFailed, [&](const QString& m) { failure = m; });
    account.setAccountKey("lost", [&](const KeychainResult& r) { stored = r; });
    ASSERT_TRUE(waitForResult(stored).has_value());
    EXPECT_EQ(stored->status, KeychainResult::Status::unavailable);
    EXPECT_FALSE(failure.isEmpty());
    // The failed write must leave the key in use untouched: the header still carries "new-key",
    // not "lost".
    EXPECT_EQ(account.serviceAuthHeaders()[1].second, "new-key");
    ServiceAccount::setMachineIDPath("/etc/machine-id");
}

TEST(CloudServiceAccount, ShortLivedKeyRequestIsSignedAndEveryAnswerIsTyped)
{
    // One answer of the service and its outcome. Exactly one of key and error is set in each row,
    // since the checks at the end read the error whenever there is no key.
    struct Case {
        const char* name;
        int status;
        QByteArray body;
        std::optional<QString> key;
        std::optional<DeepgramError::Kind> error;
    };
    // The rows fix the order of the checks. The 401 row carries a usable key and still fails, so
    // the status is judged before the body. Valid JSON without a string under "key" (an array, a
    // number, another field) is a missing key, while text that is not JSON is a serialization
    // error and an empty body is a request error.
    const Case cases[] = {
        {"201 with key", 201, R"({"key":"dg-short"})", QString("dg-short"), std::nullopt},
        {"200 empty body", 200, "", std::nullopt, DeepgramError::Kind::requestError},
        {"401 with a key body", 401, R"({"key":"x"})", std::nullopt, DeepgramError::Kind::invalidStatusCode},
        {"200 without key", 200, R"({"other":1})", std::nullopt, DeepgramError::Kind::missingAPIKey},
        {"200 array", 200, R"([1,2])", std::nullopt, DeepgramError::Kind::missingAPIKey},
        {"200 number key", 200, R"({"key":5})", std::nullopt, DeepgramError::Kind::missingAPIKey},
        {"200 plain text", 200, "hello", std::nullopt, DeepgramError::Kind::serializationError},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        resetUserDefaults();
        // Each row gets its own server, so the request count below starts at zero.
        FakeHttpServer server;
        server.respondWith(c.status, c.body, "application/json");
        // This must come after the reset, which would otherwise clear the address of the local
        // server again.
        UserDefaults::current().setValue(SettingsKey::sayloftServiceHost, server.baseAddress());

        MemoryKeychain keychain;
        keychain.setStoredSecret(ServiceAccount::keychainService, ServiceAccount::keychainAccount, "lic");
        ServiceAccount account(keychain);
        bool loaded = false;
        QObject::connect(&account, &ServiceAccount::accountKeyChanged, [&] { loaded = true; });
        account.loadAccountKey();
        ASSERT_TRUE(waitFor([&] { return loaded; }));

        std::optional<Result<QString, DeepgramError>> outcome;
        account.getDeepgramShortlivedKey([&](const auto& o) { outcome = o; });
        ASSERT_TRUE(waitFor([&] { return outcome.has_value(); }));
        // One request for each outcome: a failing answer is not retried.
        ASSERT_EQ(server.requests().size(), 1);
        const auto& request = server.requests().front();
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.path, "/deepgram/v1/key");
        EXPECT_TRUE(request.body.isEmpty());
        EXPECT_EQ(request.header("X-License"), "lic");
        // The expected signature is made from the headers as they arrived. The check therefore
        // holds for whatever identifier the machine running the test has.
        EXPECT_EQ(request.header("X-Signature"),
                  ServiceAccount::signRequestBody(request.header("X-ID") + request.header("X-License")).toLatin1());
        if (c.key) {
            ASSERT_TRUE(outcome->ok());
            EXPECT_EQ(outcome->value(), *c.key);
        } else {
            ASSERT_FALSE(outcome->ok());
            EXPECT_EQ(outcome->error().kind, *c.error);
        }
    }
}

TEST(CloudServiceAccount, ShortLivedKeyRightAfterLaunchWaitsForTheKeychain)
{
    resetUserDefaults();
    FakeHttpServer server;
    server.respondWith(200, R"({"key":"short"})", "application/json");
    UserDefaults::current().setValue(SettingsKey::sayloftServiceHost, server.baseAddress());
    MemoryKeychain keychain;
    keychain.setStoredSecret(ServiceAccount::keychainService, ServiceAccount::keychainAccount, "lic");
    ServiceAccount account(keychain);
    account.loadAccountKey();
    std::optional<Result<QString, DeepgramError>> outcome;
    // Nothing waits between the load and this call, so the request has to be held back until the
    // key is there. The header check at the end would fail if it went out early without one.
    account.getDeepgramShortlivedKey([&](const auto& o) { outcome = o; }); // before the keychain answered
    ASSERT_TRUE(waitFor([&] { return outcome.has_value(); }));
    ASSERT_TRUE(outcome->ok());
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests().front().header("X-License"), "lic");
}

TEST(CloudServiceAccount, ShortLivedKeyWithoutServerIsInvalidStatusCode)
{
    resetUserDefaults();
    // Nobody listens on this port, so the connection itself fails and there is no HTTP status to
    // report. The error then has the kind of a bad status, with 0 as its code.
    UserDefaults::current().setValue(SettingsKey::sayloftServiceHost,
                                     "http://127.0.0.1:" + QString::number(unusedPort()));
    MemoryKeychain keychain;
    keychain.setStoredSecret(ServiceAccount::keychainService, ServiceAccount::keychainAccount, "lic");
    ServiceAccount account(keychain);
    account.loadAccountKey();
    std::optional<Result<QString, DeepgramError>> outcome;
    account.getDeepgramShortlivedKey([&](const auto& o) { outcome = o; });
    ASSERT_TRUE(waitFor([&] { return outcome.has_value(); }));
    ASSERT_FALSE(outcome->ok());
    EXPECT_EQ(outcome->error().kind, DeepgramError::Kind::invalidStatusCode);
    EXPECT_EQ(outcome->error().statusCode, 0);
}

// With no account key nothing goes to the makers' service: the request fails at once,
// naming the missing key and the way out (a custom model with the user's own key).
TEST(CloudServiceAccount, ShortLivedKeyWithoutAccountKeySendsNothing)
{
    struct Case {
        const char* name;
        std::optional<QString> stored;
        bool askBeforeTheKeychainAnswered;
    };
    const Case cases[] = {
        {"nothing stored", std::nullopt, false},
        {"nothing stored, asked right after launch", std::nullopt, true},
        {"only white space stored", QString(" \n"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetUserDefaults();
        FakeHttpServer server;
        // The server would hand out a key if asked, so a request sent by mistake would turn into a
        // success and fail the test.
        server.respondWith(200, R"({"key":"short"})", "application/json");
        UserDefaults::current().setValue(SettingsKey::sayloftServiceHost, server.baseAddress());
        MemoryKeychain keychain;
        if (c.stored)
            keychain.setStoredSecret(ServiceAccount::keychainService, ServiceAccount::keychainAccount, *c.stored);
        ServiceAccount account(keychain);
        bool answered = false;
        // The signal is expected even when the keychain holds no key. It means that the keychain
        // has answered, not that a key was found.
        QObject::connect(&account, &ServiceAccount::accountKeyChanged, [&] { answered = true; });
        account.loadAccountKey();
        if (!c.askBeforeTheKeychainAnswered)
            ASSERT_TRUE(waitFor([&] { return answered; }));
        std::optional<Result<QString, DeepgramError>> outcome;
        account.getDeepgramShortlivedKey([&](const auto& o) { outcome = o; });
        ASSERT_TRUE(waitFor([&] { return outcome.has_value(); }));
        ASSERT_FALSE(outcome->ok());
        EXPECT_EQ(outcome->error().kind, DeepgramError::Kind::missingAccountKey);
        const QString message = outcome->error().description();
        EXPECT_TRUE(message.contains("No Sayloft account key is stored")) << message.toStdString();
        EXPECT_TRUE(message.contains("\"sayloft\" / \"accountKey\"")) << message.toStdString();
        EXPECT_TRUE(message.contains("custom cloud model")) << message.toStdString();
        // Gives a request that was sent late some time to arrive before the server is checked for
        // having seen none.
        spin(std::chrono::milliseconds(20));
        EXPECT_TRUE(server.requests().empty());
    }
}
