/*
 * Checks the text sent to a language model and the answer cut out of its reply. The fixture tests
 * save and activate a mode, fill the fake context and let the manager build the prompt, whose
 * result arrives through a callback; they compare it with the full expected text or with its
 * telling parts. The remaining tests need no fixture: they pin the preset prompts and their
 * examples by length, wording and shape, and run the extraction of the response tags on whole and
 * on cut-off answers.
 */
#include "ModesTestSupport.h"
#include "modes/ModeTemplates.h"

#include <QSet>

using namespace std::chrono_literals;

namespace {

class Prompts : public ModesFixture {
protected:
    // The mode has to be saved before it is activated, because setActiveMode() is given the key
    // alone. build() then works on whatever activeMode() returns.
    void activate(const Mode& mode)
    {
        ASSERT_TRUE(manager->saveMode(mode).ok());
        manager->setActiveMode(mode.key, false);
    }
    QString build(const QString& prompt, const QString& message, const QString& clipboardText, const QString& selection)
    {
        // An optional tells an empty prompt, which is a valid result, from a callback that has not
        // come yet.
        std::optional<QString> result;
        manager->buildPrompt(manager->activeMode(), prompt, message, clipboardText, selection,
                             [&](const QString& text) { result = text; });
        // The answer may arrive after buildPrompt() has returned, so this waits up to five
        // seconds. On a timeout the placeholder text returned below makes the caller's comparison
        // fail visibly too.
        EXPECT_TRUE(testsupport::waitFor([&] { return result.has_value(); }, 5s));
        return result.value_or(QStringLiteral("<no answer>"));
    }
};

int occurrences(const QString& text, const QString& part)
{
    // The cast lets the count be compared with plain int literals without a sign or width
    // mismatch.
    return int(text.count(part));
}

} // namespace

TEST_F(Prompts, GoldenPromptsOverSwitchesAndContext)
{
    // The domain is set as well, yet the expected text mentions the URL and not the domain.
    const FrontApplication browser{.name = "Firefox",
                                   .url = QStringLiteral("https://mail.example.com/inbox"),
                                   .domain = QStringLiteral("mail.example.com")};
    // The edge cases are the empty ones. An enabled application switch without a front application
    // still adds the separator, giving "Fix it." and two line breaks. An empty selection removes
    // its placeholder, so "A{{ SELECTION_CONTEXT }}B" becomes "AB". An empty clipboard removes {{
    // CONTEXT }} when its switch is on, while a filled one leaves the placeholder standing and
    // appends its block at the end. A name that is not known, such as {{ QZ_USER_CONTEXT }}, stays
    // as written.
    const struct {
        const char* name;
        bool fromApp, fromSelection, fromClipboard;
        std::optional<FrontApplication> app;
        std::optional<QString> focused;
        QStringList names;
        const char* prompt;
        const char* clipboardText;
        const char* selection;
        const char* expected;
    } cases[] = {
        {"no switches",
         false,
         false,
         false,
         browser,
         {},
         {},
         "Fix it. {{ CONTEXT }}",
         "copied",
         "sel",
         "Fix it. {{ CONTEXT }}"},
        {"application appended",
         true,
         false,
         false,
         browser,
         QStringLiteral("role=text"),
         {"Ana", "@ana"},
         "Fix it.",
         "",
         "",
         "Fix it.\n\nUser is currently using Firefox and is at URL: https://mail.example.com/inbox\n\n"
         "Focused on this element: role=text \n\n\nNames and Usernames: Ana, @ana"},
        {"application without front app", true, false, false, std::nullopt, {}, {}, "Fix it.", "", "", "Fix it.\n\n"},
        {"application placeholder",
         false,
         false,
         false,
         FrontApplication{.name = "Notes"},
         {},
         {},
         "[{{ QZ_APPLICATION_CONTEXT }}]",
         "",
         "",
         "[User is currently using Notes]"},
        {"selection",
         false,
         true,
         false,
         {},
         {},
         {},
         "A{{ SELECTION_CONTEXT }}B",
         "",
         "picked",
         "A\n\nThe user has the following text selected\n\n<text_selection_context>picked</text_selection_context>B"},
        {"empty selection", false, true, false, {}, {}, {}, "A{{ SELECTION_CONTEXT }}B", "", "", "AB"},
        {"clipboard appended",
         false,
         false,
         true,
         {},
         {},
         {},
         "Do {{ CONTEXT }}",
         "copied text",
         "",
         "Do {{ CONTEXT }}\n\nUse the copied text as context to complete this task.\n\nCopied text: \n\ncopied text"},
        {"empty clipboard", false, false, true, {}, {}, {}, "Do{{ CONTEXT }}.", "", "", "Do."},
        {"user message",
         false,
         false,
         false,
         {},
         {},
         {},
         "Say: {{ QZ_USER_MESSAGE }} {{ QZ_USER_CONTEXT }}",
         "",
         "",
         "Say: hello there {{ QZ_USER_CONTEXT }}"},
        {"instructions stay outside the Loft Mode",
         false,
         false,
         false,
         {},
         {},
         {},
         "{{ QZ_INSTRUCTIONS }}",
         "x",
         "",
         "{{ QZ_INSTRUCTIONS }}"},
    };
    int n = 0;
    for (const auto& c : cases) {
        // Each row gets a key of its own, m0, m1 and so on, so a row does not work on the mode
        // saved by the one before.
        Mode mode = named(QStringLiteral("m%1").arg(n++));
        mode.contextFromActiveApplication = c.fromApp;
        mode.contextFromSelection = c.fromSelection;
        mode.contextFromClipboard = c.fromClipboard;
        activate(mode);
        // All three context values are assigned in every round, empty ones included, so nothing
        // from the previous row leaks into this one.
        context.application = c.app;
        context.focusedElement = c.focused;
        context.names = c.names;
        EXPECT_EQ(build(c.prompt, "hello there", c.clipboardText, c.selection), QString::fromUtf8(c.expected))
            << c.name;
    }
}

// Text from outside the template must come out literally, even where it looks like a placeholder.
TEST_F(Prompts, OutsideTextIsNeverExpanded)
{
    Mode mode = named("all");
    mode.contextFromActiveApplication = true;
    mode.contextFromSelection = true;
    mode.contextFromClipboard = true;
    activate(mode);
    // The texts point at each other: the application name holds the selection's placeholder and
    // the selection holds the application's. Whichever of the two were filled first, replacing
    // them one after the other would expand the text just inserted, so the template has to be
    // filled in a single pass.
    context.application
        = FrontApplication{.name = "{{ SELECTION_CONTEXT }}", .url = QStringLiteral("{{ QZ_USER_MESSAGE }}")};
    context.names = {"{{ CONTEXT }}"};
    const QString result = build("{{ QZ_APPLICATION_CONTEXT }}|{{ SELECTION_CONTEXT }}|{{ QZ_USER_MESSAGE }}",
                                 "say {{ CONTEXT }}", "clip {{ QZ_USER_MESSAGE }}", "sel {{ QZ_APPLICATION_CONTEXT }}");
    EXPECT_EQ(
        result,
        "User is currently using {{ SELECTION_CONTEXT }} and is at URL: {{ QZ_USER_MESSAGE }}\n\n"
        "Names and Usernames: {{ CONTEXT }}|\n\nThe user has the following text selected\n\n"
        "<text_selection_context>sel {{ QZ_APPLICATION_CONTEXT }}</text_selection_context>|say {{ CONTEXT }}"
        "\n\nUse the copied text as context to complete this task.\n\nCopied text: \n\nclip {{ QZ_USER_MESSAGE }}");

    const Mode local = [] {
        Mode m;
        m.languageModelID = "mistral-7b-instruct-v0.1";
        return m;
    }();
    // The same rule holds for the model layout: {{ INPUT }} and {{ EXAMPLES }} in the prompt and
    // {{ PROMPT }} in the input are names the layout could use itself, and they must survive.
    EXPECT_EQ(manager->applyModelPromptTemplate(local, "P {{ INPUT }} {{ EXAMPLES }}", {}, "in {{ PROMPT }}"),
              "[INST] P {{ INPUT }} {{ EXAMPLES }}{{ CONTEXT }} \n\nInput: in {{ PROMPT }} [/INST]");
    // The example's input is the name of the output placeholder. Were the output filled in after
    // the input, this would give "Input: o".
    EXPECT_EQ(
        ModeManager::formatExample(PromptExample::make("{{ EXAMPLE_OUTPUT }}", "o"), defaultPromptExampleTemplate),
        "\n\nInput: {{ EXAMPLE_OUTPUT }}\nOutput: o");
}

TEST_F(Prompts, LoftModeFillsItsPlaceholders)
{
    // The Loft Mode has to be switched on before its key is made active.
    UserDefaults::current().setValue(SettingsKey::loftModeEnabled, true);
    manager->setActiveMode(ModeManager::loftModeKey(), false);
    context.application = FrontApplication{.name = "Slack"};
    const QString prompt = loftPrompt().content;
    // Each placeholder has to occur exactly once in the prompt, so that the checks below speak
    // about one known place each.
    for (const char* p : {"{{ QZ_APPLICATION_CONTEXT }}", "{{ SELECTION_CONTEXT }}", "{{ CONTEXT }}",
                          "{{ QZ_USER_MESSAGE }}", "{{ QZ_INSTRUCTIONS }}"})
        EXPECT_EQ(occurrences(prompt, p), 1) << p;

    const QString withClipboard = build(prompt, "make it shorter", "the copied text", "");
    EXPECT_TRUE(withClipboard.contains(clipboardInstructions()));
    EXPECT_TRUE(withClipboard.contains("<application_context>\nUser is currently using Slack\n</application_context>"));
    EXPECT_TRUE(withClipboard.contains("\n\n<clipboard_context>the copied text</clipboard_context>"));
    EXPECT_TRUE(withClipboard.contains("<user_message>\nmake it shorter\n</user_message>"));
    // No selection was given, so this also covers a placeholder whose value is empty: it has to
    // vanish and not stay behind.
    EXPECT_FALSE(withClipboard.contains("{{"));
    // The number of opening tags tells the two variants apart: one with the clipboard instructions
    // here, two with the reformat instructions below.
    EXPECT_EQ(occurrences(withClipboard, "<qz_response_content>"), 1);

    // An empty clipboard switches the instructions. They end the whole prompt because {{
    // QZ_INSTRUCTIONS }} is the last thing in the Loft prompt.
    const QString plain = build(prompt, "hi", "", "");
    EXPECT_TRUE(plain.endsWith(reformatInstructions()));
    EXPECT_EQ(occurrences(plain, "<qz_response_content>"), 2);
    EXPECT_TRUE(reformatInstructions().endsWith("preserving the user's original meaning."));
}

TEST_F(Prompts, LocalModelLayouts)
{
    // This mode is neither saved nor active: the layout is chosen by the languageModelID of the
    // mode passed in.
    Mode mode;
    mode.languageModelID = "mistral-7b-instruct-v0.1";
    const QList<PromptExample> examples{PromptExample::make("a", "A"), PromptExample::make("b", "B")};
    // Every example brings its own two leading line breaks, so the two are joined without a
    // separator: the heading's line break, then a blank line, "Input: a", "Output: A", a blank
    // line and "Input: b". The list closes with two more line breaks before those of the real
    // input.
    EXPECT_EQ(manager->applyModelPromptTemplate(mode, "Fix.", examples, "text"),
              "[INST] Fix.{{ CONTEXT }} \n\nExamples:\n\n\nInput: a\nOutput: A\n\nInput: b\nOutput: B\n\n"
              "\n\nInput: text [/INST]");
    EXPECT_EQ(manager->applyModelPromptTemplate(mode, "Fix.", {}, "text"),
              "[INST] Fix.{{ CONTEXT }} \n\nInput: text [/INST]");
    // This model's layout puts the examples in quotation marks and writes "Instruct:" where the
    // other has "Input:".
    mode.languageModelID = "phi-2.Q4_K_M";
    EXPECT_EQ(manager->applyModelPromptTemplate(mode, "P", {examples.first()}, "x"),
              "P\n{{ CONTEXT }}\n\n\nExamples:\n\"\n\nInstruct: a\nOutput: A\"\n\n\nInstruct: x\nOutput:");
    // An id that matches no known model gives an empty text, not the bare prompt.
    mode.languageModelID = "unknown";
    EXPECT_EQ(manager->applyModelPromptTemplate(mode, "P", examples, "x"), QString());
}

TEST(PromptPresets, TextsAndStableExamples)
{
    // The lengths stand in for the full texts: an edit that adds or drops a character fails here,
    // so a deliberate change of wording needs a new number.
    EXPECT_EQ(generalPrompt().content.size(), 379);
    EXPECT_EQ(emailPrompt().content.size(), 382);
    EXPECT_EQ(notePrompt().content.size(), 300);
    EXPECT_EQ(workPrompt().content.size(), 393);
    EXPECT_EQ(markdownPrompt().content.size(), 297);
    EXPECT_TRUE(generalPrompt().content.contains("Reformat the users message."));
    EXPECT_TRUE(emailPrompt().content.contains(QString::fromUtf8("isnt known use \u201cHey there,\u201d")));
    EXPECT_EQ(generalPrompt().examples.size(), 3);
    EXPECT_EQ(emailPrompt().examples.size(), 5);
    EXPECT_EQ(notePrompt().examples.size(), 2);
    EXPECT_EQ(workPrompt().examples.size(), 2);
    EXPECT_EQ(markdownPrompt().examples.size(), 2);
    EXPECT_TRUE(workPrompt().examples[1].output.endsWith(QString::fromUtf8("\U0001F62C.")));
    // Every example has an id of its own.
    QSet<QUuid> exampleIDs;
    // The addresses can be taken because the preset functions return references to lasting
    // objects.
    for (const Prompt* p : {&generalPrompt(), &emailPrompt(), &notePrompt(), &workPrompt(), &markdownPrompt()})
        for (const PromptExample& e : p->examples) {
            EXPECT_FALSE(e.id.isNull());
            exampleIDs.insert(e.id);
        }
    // 3 + 5 + 2 + 2 + 2 examples make 14; a smaller set would mean that two of them share an id.
    EXPECT_EQ(exampleIDs.size(), 14);
    EXPECT_EQ(emailPrompt().examples[0].id, emailPrompt().examples[0].id); // built once, not per call
    EXPECT_EQ(loftPrompt().id, QStringLiteral("qz-loft-v1"));
    EXPECT_TRUE(loftPrompt().content.endsWith("</user_message>\n\n\n{{ QZ_INSTRUCTIONS }}"));
    QStringList presetIDs;
    for (const Prompt& p : promptPresets())
        presetIDs.append(p.id);
    // The order counts as well as the content. The Loft prompt is not among the presets.
    EXPECT_EQ(presetIDs, (QStringList{"general", "email", "markdown", "work", "note"}));
    // "document" is a known prompt id although it is not in the preset list, while the preset id
    // "general" yields no value.
    EXPECT_EQ(promptIDFromText("document"), PromptID::document);
    EXPECT_FALSE(promptIDFromText("general"));
}

// Characters as a reader counts them (the emoji is one).
qsizetype characters(const QString& text)
{
    // QString::size() counts UTF-16 units, where the emoji takes two. The second work example's
    // output is 132 characters here but would be 133 by size().
    return text.toUcs4().size();
}

// Every example's input and output length, and the texts given word for word; the examples
// that are described by their role keep the described shape.
TEST(PromptPresets, ExampleLengthsAndShapes)
{
    const struct {
        // A reference is enough, since the presets outlive the table.
        const Prompt& preset;
        int index;
        qsizetype input, output;
        const char* exactInput; // nullptr: described, not quoted
        const char* exactOutput;
    } rows[] = {
        {generalPrompt(), 0, 21, 22, "what color is the sky", "What color is the sky?"},
        {generalPrompt(), 1, 42, 51, "Write python script parse URL from string.",
         "Write a Python script to parse a URL from a string."},
        {generalPrompt(), 2, 35, 36, "how do you make a spoon into a fork", "How do you make a spoon into a fork?"},
        {emailPrompt(), 0, 28, 52, "Curious whats going on here.",
         "Hey there,\n\nCurious, what is going on here?\n\nThanks,"},
        {emailPrompt(), 1, 85, 97,
         "Hey it was so good to see you, would love to have you over to the house sometime soon",
         "Hey,\n\nIt was so good to see you, would love to have you over to the house sometime soon!\n\nCheers,"},
        {emailPrompt(), 2, 140, 165, nullptr, nullptr},
        {emailPrompt(), 3, 256, 286, nullptr, nullptr},
        {emailPrompt(), 4, 177, 219,
         "hey we've been having some issues with the new software. it's not syncing correctly with our database. can "
         "you look into this asap? we're falling behind schedule because of this",
         "Hey there,\n\nWe've been experiencing issues with the new software; it's not syncing correctly with our "
         "database.\n\nCan you look into this as soon as possible?\nWe're falling behind schedule due to this "
         "problem.\n\nThank you,"},
        {notePrompt(), 0, 533, 287, nullptr, nullptr},
        {notePrompt(), 1, 459, 261, nullptr, nullptr},
        {workPrompt(), 0, 141, 176, nullptr, nullptr},
        {workPrompt(), 1, 94, 132,
         "having issues with new software. not syncing with database. can you check asap? causing delays",
         "Hey, we're having issues with the new software - it's not syncing with our database. Can you check this "
         "asap? It's causing delays \U0001F62C."},
        {markdownPrompt(), 0, 301, 570, nullptr, nullptr},
        {markdownPrompt(), 1, 349, 554, nullptr, nullptr},
    };
    for (const auto& row : rows) {
        // Failure messages count examples from one, so index 1 of the work preset shows up as
        // "work 2".
        const std::string where = row.preset.id.toStdString() + " " + std::to_string(row.index + 1);
        // This has to stop the test, because the next line indexes the list without a check of its
        // own.
        ASSERT_LT(row.index, row.preset.examples.size()) << where;
        const PromptExample& e = row.preset.examples[row.index];
        EXPECT_EQ(characters(e.input), row.input) << where;
        EXPECT_EQ(characters(e.output), row.output) << where;
        // The two exact texts are given together or not at all, so testing the input covers both.
        // Rows without them are checked by length here and by shape further down.
        if (row.exactInput) {
            EXPECT_EQ(e.input, QString::fromUtf8(row.exactInput)) << where;
            EXPECT_EQ(e.output, QString::fromUtf8(row.exactOutput)) << where;
        }
    }

    const auto& email = emailPrompt().examples;
    EXPECT_TRUE(email[2].input.startsWith(">> "));
    EXPECT_TRUE(email[2].output.startsWith("Hey ") && email[2].output.endsWith("\n\nThanks,"));
    EXPECT_TRUE(email[3].input.contains("ASAP"));
    // The comparison is case-sensitive: the capital ASAP of the input has to be written out in the
    // answer and must not remain beside it.
    EXPECT_TRUE(email[3].output.contains("as soon as possible") && !email[3].output.contains("ASAP"));
    EXPECT_TRUE(email[3].output.endsWith("\n\nThank you,"));
    const auto noteLines = [](const QString& text) { return text.split('\n'); };
    for (const auto& [index, title] : {std::pair{0, "Lecture on Renaissance Art:"}, {1, "Project Progress Notes:"}}) {
        const QStringList lines = noteLines(notePrompt().examples[index].output);
        // One title line and four bullet lines. The assertion also guards the indexes 0 to 4 used
        // below.
        ASSERT_EQ(lines.size(), 5) << index;
        EXPECT_EQ(lines[0], title);
        for (int i = 1; i < 5; ++i)
            EXPECT_TRUE(lines[i].startsWith("- ")) << lines[i].toStdString();
    }
    EXPECT_TRUE(workPrompt().examples[0].output.startsWith("Hey "));
    const QString classNotes = markdownPrompt().examples[0].output;
    EXPECT_TRUE(classNotes.startsWith("# Class Notes: Introduction to Astrophysics\n"));
    // The line breaks on both sides make each heading fill a whole line, so a deeper heading such
    // as "### Lecture Overview" or a mention within a sentence does not match.
    for (const char* section :
         {"\n## Lecture Overview\n", "\n## Important Definitions\n", "\n## Next Lecture Preview\n"})
        EXPECT_TRUE(classNotes.contains(section)) << section;
    const QString product = markdownPrompt().examples[1].output;
    EXPECT_TRUE(product.startsWith("# Product Documentation: "));
    // The installation heading must be followed directly by a numbered list, hence the "1. " in
    // its pattern.
    for (const char* section :
         {"\n## Product Overview\n", "\n## Installation Instructions\n1. ", "\n## Troubleshooting\n"})
        EXPECT_TRUE(product.contains(section)) << section;
}

TEST(ResponseTags, Extraction)
{
    using P = ModeManager::ResponsePhase;
    // Text outside the tags is dropped and the rest is trimmed. A closing tag ahead of the opening
    // one is ignored, so "answer" is found in both such rows. A missing closing tag is accepted,
    // in the final phase too. Without response tags the whole text is the answer, and other markup
    // or a lone "<" stays in it.
    const struct {
        const char* text;
        P phase;
        const char* expected;
    } cases[] = {
        {"<qz_response_content>word</qz_response_content>", P::final, "word"},
        {"before <qz_response_content> word \n</qz_response_content> after", P::final, "word"},
        {"<qz_response_content>wo", P::streaming, "wo"},
        {"<qz_response_content>word</qz_resp", P::streaming, "word"},
        {"<qz_resp", P::streaming, ""},
        {"  plain text\n", P::final, "plain text"},
        {"<b>bold</b>", P::final, "<b>bold</b>"},
        {"<qz_response_content><b>bold</b> 2 <</qz_response_content>", P::final, "<b>bold</b> 2 <"},
        {"</qz_response_content>x<qz_response_content>answer", P::final, "answer"},
        {"</qz_response_content>x<qz_response_content>answer</qz_response_content>", P::final, "answer"},
        {"<qz_response_content>a < b", P::final, "a < b"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ModeManager::extractResponseContent(c.text, c.phase), QString::fromUtf8(c.expected)) << c.text;
}

// A reader sees each partial result, so text once shown must not be taken back or altered by the
// next piece.
TEST(ResponseTags, StreamedAnswersOnlyGrowAndShowNoTag)
{
    // The contents hold what is easily mistaken for the start of a tag, and spaces at the ends and
    // in the middle.
    for (const char* content : {"Hello, world!\nSecond line.", "<b>bold</b> and 2 < 3", "  spaced  out  "}) {
        const QString full
            = QStringLiteral("<qz_response_content>") + content + QStringLiteral("</qz_response_content>");
        const QString final = ModeManager::extractResponseContent(full, ModeManager::ResponsePhase::final);
        // Trimming affects the two ends alone; the double space inside the third content has to
        // remain.
        EXPECT_EQ(final, QString::fromUtf8(content).trimmed());
        QString previous;
        // Each round adds one character, from the empty text up to and including the complete
        // answer, so every point at which a tag can be cut is covered.
        for (qsizetype n = 0; n <= full.size(); ++n) {
            const QString shown
                = ModeManager::extractResponseContent(full.left(n), ModeManager::ResponsePhase::streaming);
            EXPECT_TRUE(shown.startsWith(previous)) << content << " at " << n << ": " << shown.toStdString();
            // This catches a piece of the closing tag shown too early: after "2 < 3" the next "<"
            // belongs to the tag, and "2 < 3<" is not a beginning of the final text.
            EXPECT_TRUE(final.startsWith(shown)) << content << " at " << n;
            EXPECT_FALSE(shown.contains("qz_")) << content << " at " << n;
            previous = shown;
        }
        // Once everything has arrived, the streaming phase must give the same text as the final
        // one, with nothing still held back.
        EXPECT_EQ(previous, final);
    }
}
