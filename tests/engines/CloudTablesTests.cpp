// Provider table and language lists.
#include "engines/IntelligenceProvider.h"
#include "engines/Language.h"
#include "settings/UserDefaults.h"
#include "support/TestSupport.h"

#include <QSet>
#include <gtest/gtest.h>

TEST(CloudProviders, FixedTableWithHostsFromSettings)
{
    // The expected hosts are the defaults, so stored overrides must be gone before the rows are
    // built.
    testsupport::resetUserDefaults();
    struct Row {
        IntelligenceProvider provider;
        const char* id;
        const char* name;
        const char* host;
    };
    const Row rows[] = {
        {IntelligenceProvider::sayloft(), "sayloft", "sayloft", "api.sayloft.app"},
        {IntelligenceProvider::groq(), "groq", "Groq", "api.groq.com"},
        {IntelligenceProvider::anthropic(), "anthropic", "Anthropic", "api.anthropic.com"},
        {IntelligenceProvider::deepgram(), "deepgram", "Deepgram", "api.deepgram.com"},
        {IntelligenceProvider::openai(), "openai", "OpenAI", "api.openai.com"},
        {IntelligenceProvider::ollama(), "ollama", "Ollama", "127.0.0.1:11434"},
        {IntelligenceProvider::local(), "local", "Local", ""},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(row.provider.id, row.id);
        EXPECT_EQ(row.provider.name, row.name);
        EXPECT_EQ(row.provider.host, row.host);
    }
    UserDefaults::current().setValue(SettingsKey::groqHost, "127.0.0.1:9");
    // The provider is built anew on each call and picks up the setting stored just before, with no
    // restart or refresh step.
    EXPECT_EQ(IntelligenceProvider::groq().host, "127.0.0.1:9");
    EXPECT_EQ(bearerProviderIDs(), (QStringList{"openai", "groq"}));
    const auto cloud = cloudProviderList();
    ASSERT_EQ(cloud.size(), 2);
    EXPECT_EQ(cloud[0].id, "sayloft");
    EXPECT_EQ(cloud[1].id, "openai");
    IntelligenceProvider renamed = IntelligenceProvider::openai();
    renamed.name = "Other";
    // Only the name differs here, so equality must ignore it.
    EXPECT_EQ(renamed, IntelligenceProvider::openai()) << "identity is the id";

    const ChatMessage message{"user", "hi", std::nullopt};
    // Compared as text, so key order matters, and the empty optional must leave its key out
    // instead of writing null. The same goes for the two empty optionals in the chat body below.
    EXPECT_EQ(toJSON(message).dump(), R"({"role":"user","content":"hi"})");
    const ChatBody body{"m", {message}, true, std::nullopt, std::nullopt};
    EXPECT_EQ(encodeChatBody(body), R"({"model":"m","messages":[{"role":"user","content":"hi"}],"stream":true})");
}

TEST(CloudLanguages, ListsLookupAndUnknownCodes)
{
    const auto& live = Language::realtimeLanguages();
    const auto& all = Language::allLanguages();
    ASSERT_EQ(live.size(), 37u);
    ASSERT_EQ(all.size(), 100u);
    EXPECT_EQ(live.front(), Language::english);
    EXPECT_EQ(live.back(), (Language{"de-CH", "German (Swiss)"}));
    EXPECT_EQ(all.back(), (Language{"auto", "Automatic"}));
    // Index 33 is the 34th entry: the common languages fill 0 to 32, and the next table starts
    // here.
    EXPECT_EQ(all[33], (Language{"ar", "Arabic"})) << "the recogniser's table follows the 33 common languages";
    for (const auto* list : {&live, &all}) {
        QSet<QString> ids;
        for (const auto& language : *list)
            ids.insert(language.id);
        // A set drops duplicates, so a repeated id would make it smaller than the list.
        EXPECT_EQ(std::size_t(ids.size()), list->size()) << "every id once";
    }

    struct Case {
        const char* code;
        const char* name;
    };
    // The cases cover both lists as well as codes found in neither. "EN" shows that the lookup is
    // case-sensitive: it does not match "en" and comes back under its own code.
    const Case cases[] = {
        {"auto", "Automatic"},
        {"en", "English"},
        {"de", "German"},
        {"ht", "Haitian"},
        {"haw", "Hawaiian"},
        {"jw", "Javanese"},
        {"nn", "Nynorsk"},
        {"el", "Greek"},
        // Regional and multilingual codes of the live list keep their live names.
        {"nl-BE", "Flemish"},
        {"multi", "Spanish & English"},
        // Unknown codes are named after themselves, never another language.
        {"xx", "xx"},
        {"EN", "EN"},
        {"yue", "yue"},
    };
    for (const auto& c : cases) {
        const Language found = Language::find(c.code);
        // The id must come back exactly as asked, also for unknown codes, so a stored code is not
        // silently replaced by another language.
        EXPECT_EQ(found.id, c.code);
        EXPECT_EQ(found.name, c.name) << c.code;
    }
}
