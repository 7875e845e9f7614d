// The dictation's language models: a cloud rewrite goes to the dictation's own model, not to
// the model of whatever mode is active when the request is sent.
#include "dictation/LanguageModelEngines.h"

#include "../engines/CloudFakeServer.h"
#include "engines/CloudState.h"
#include "engines/LlamaState.h"
#include "engines/ServiceAccount.h"
#include "platform/keychain/MemoryKeychain.h"
#include "settings/UserDefaults.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

// The active mode has no language model at all.
class NoActiveModel : public ChatModelSource {
public:
    // With nothing to offer here, a request that took its model from the active mode could not
    // carry the key and model name checked at the end.
    std::optional<ChatModel> activeLanguageModel() const override { return std::nullopt; }
    bool isLoftModeActive() const override { return false; }
};

TEST(LanguageModelEngines, CloudRewriteUsesTheDictationsOwnModel)
{
    testsupport::resetUserDefaults();
    FakeHttpServer server;
    // The model below gives only a completion path, so the host comes from this setting. It has to
    // be in place before the request is sent, or the fake server would see nothing.
    UserDefaults::current().setValue(QString::fromLatin1(SettingsKey::openAIHost), server.baseAddress());
    server.setResponder([](const RecordedRequest&) { return openAIChatStream("Rewritten."); });
    NoActiveModel active;
    MemoryKeychain keychain;
    ServiceAccount account{keychain};
    CloudState cloud{active, account};
    LlamaState llama;
    LanguageModelEngines engines(llama, &cloud);

    Model model;
    model.id = "plan-model";
    model.modelID = "gpt-test";
    model.APIKey = "sk-plan";
    model.provider = IntelligenceProvider::openai();
    model.format = IntelligenceProvider::openai();
    model.completionPath = "/v1/chat/completions";
    // An empty optional means the callback has not run yet, which keeps "still waiting" apart from
    // "failed". The wait below polls it.
    std::optional<Result<QString, LanguageModelError>> result;
    engines.completeCloud(
        model, false, "Fix it", {}, "hello", [](const QString&) {},
        [&](Result<QString, LanguageModelError> r) { result = std::move(r); });
    ASSERT_TRUE(testsupport::waitFor([&] { return result.has_value(); }));
    ASSERT_TRUE(result->ok()) << result->error().message.toStdString();
    EXPECT_EQ(result->value(), "Rewritten.");
    // Exactly one request also makes back() valid in the next two checks.
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests().back().header("Authorization"), "Bearer sk-plan");
    // The name sent is modelID, "gpt-test", and not the local id, "plan-model".
    EXPECT_EQ(nlohmann::json::parse(server.requests().back().body.toStdString())["model"], "gpt-test");
}

} // namespace
