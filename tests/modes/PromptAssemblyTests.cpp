// The pure prompt functions: a mode, a model and a context value in, text out; no files,
// no settings, no event loop.
#include "modes/ModeTemplates.h"
#include "modes/PromptAssembly.h"

#include <gtest/gtest.h>

using namespace prompts;

namespace {

Mode modeWith(bool app, bool selection, bool clipboard)
{
    Mode m;
    // Any key other than the Loft Mode's will do; with that one the placeholders would be filled
    // differently.
    m.key = "m";
    m.contextFromActiveApplication = app;
    m.contextFromSelection = selection;
    m.contextFromClipboard = clipboard;
    return m;
}

} // namespace

TEST(PromptAssembly, FillsFromTheGivenModeAndContext)
{
    // In order: the user message, the clipboard text, the selected text and the finished
    // application text.
    const PromptContext context{"hello", "copied", "picked", "User is currently using Notes"};
    // A switch appends its text when the prompt has no placeholder for it, as "P" shows. The
    // application placeholder is filled even with the switch off, while {{ CONTEXT }} stays in the
    // text when the clipboard is off.
    const struct {
        const char* name;
        Mode mode;
        const char* prompt;
        const char* expected;
    } cases[] = {
        {"nothing switched on", modeWith(false, false, false), "P{{ CONTEXT }}", "P{{ CONTEXT }}"},
        {"application appended", modeWith(true, false, false), "P", "P\n\nUser is currently using Notes"},
        {"application placeholder without the switch", modeWith(false, false, false), "[{{ QZ_APPLICATION_CONTEXT }}]",
         "[User is currently using Notes]"},
        {"selection", modeWith(false, true, false), "A{{ SELECTION_CONTEXT }}",
         "A\n\nThe user has the following text selected\n\n<text_selection_context>picked</text_selection_context>"},
        {"clipboard after the template", modeWith(false, false, true), "Do{{ CONTEXT }}",
         "Do{{ CONTEXT }}\n\nUse the copied text as context to complete this task.\n\nCopied text: \n\ncopied"},
        {"user message", modeWith(false, false, false), "{{ QZ_USER_MESSAGE }}", "hello"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(assemblePrompt(c.mode, c.prompt, context), QString::fromUtf8(c.expected)) << c.name;
}

TEST(PromptAssembly, LoftModeIsRecognisedByItsKey)
{
    Mode loft = modeWith(true, true, true);
    // The Loft Mode has no flag of its own; a mode counts as the Loft Mode when its key equals the
    // Loft prompt's id.
    loft.key = loftPrompt().id;
    const QString prompt = "{{ QZ_INSTRUCTIONS }}|{{ CONTEXT }}";
    // With clipboard text the instructions speak about the clipboard and {{ CONTEXT }} becomes a
    // tagged block. With an empty clipboard the reformat instructions take their place and just
    // the line breaks remain.
    EXPECT_EQ(assemblePrompt(loft, prompt, {"m", "clip", "", ""}),
              clipboardInstructions() + "|\n\n<clipboard_context>clip</clipboard_context>\n\n");
    EXPECT_EQ(assemblePrompt(loft, prompt, {"m", "", "", ""}), reformatInstructions() + "|\n\n");
    // The copy differs in its key alone, so that is what leaves {{ QZ_INSTRUCTIONS }} unfilled.
    Mode other = loft;
    other.key = "messages";
    EXPECT_TRUE(assemblePrompt(other, prompt, {"m", "clip", "", ""}).startsWith("{{ QZ_INSTRUCTIONS }}"));
}

TEST(PromptAssembly, ApplicationContextText)
{
    FrontApplication firefox;
    firefox.name = "Firefox";
    firefox.url = QStringLiteral("https://a.example/x");
    FrontApplication notes;
    notes.name = "Notes";
    // The URL, the focused element and the names each add their part when present; with none of
    // them the sentence ends after the application's name.
    EXPECT_EQ(
        applicationContextText(firefox, QStringLiteral("role=text"), {"Ana", "@ana"}),
        "User is currently using Firefox and is at URL: https://a.example/x\n\nFocused on this element: role=text "
        "\n\n\nNames and Usernames: Ana, @ana");
    EXPECT_EQ(applicationContextText(notes, std::nullopt, {}), "User is currently using Notes");
    // Either the switch or the placeholder is enough to need the application text. The selection
    // and clipboard switches do not count.
    EXPECT_TRUE(wantsApplicationContext(modeWith(true, false, false), "P"));
    EXPECT_TRUE(wantsApplicationContext(modeWith(false, false, false), "{{ QZ_APPLICATION_CONTEXT }}"));
    EXPECT_FALSE(wantsApplicationContext(modeWith(false, true, true), "P {{ CONTEXT }}"));
}

TEST(PromptAssembly, ModelLayoutIsTheGivenModels)
{
    const QList<PromptExample> examples{PromptExample::make("a", "A")};
    // The layout follows the model handed in, whatever a mode names.
    EXPECT_EQ(applyModelPromptTemplate(Model::phi2(), "P", examples, "x"),
              "P\n{{ CONTEXT }}\n\n\nExamples:\n\"\n\nInstruct: a\nOutput: A\"\n\n\nInstruct: x\nOutput:");
    // The input itself contains {{ PROMPT }} and must come out unchanged, so inserted text is not
    // searched for placeholders again. Without examples the "Examples:" heading is left out too.
    EXPECT_EQ(applyModelPromptTemplate(Model::mistral7bInstructV01(), "Fix.", {}, "text {{ PROMPT }}"),
              "[INST] Fix.{{ CONTEXT }} \n\nInput: text {{ PROMPT }} [/INST]");
    EXPECT_EQ(applyModelPromptTemplate(Model::gpt4o(), "P", {}, "in"), "P{{ CONTEXT }} \n\nInput: in");
}

TEST(PromptAssembly, ResponseTags)
{
    EXPECT_EQ(extractResponseContent("x<qz_response_content> a </qz_response_content>y", ResponsePhase::final), "a");
    // While streaming, "<qz_resp" may still grow into a tag, so it is held back. In the final
    // phase nothing more can follow, and the same characters count as part of the answer.
    EXPECT_EQ(extractResponseContent("ans <qz_resp", ResponsePhase::streaming), "ans");
    EXPECT_EQ(extractResponseContent("ans <qz_resp", ResponsePhase::final), "ans <qz_resp");
}
