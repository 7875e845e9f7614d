// The built-in prompt texts and their examples; the model answers depend on every character.
#include "modes/ModeTemplates.h"

#include <QUuid>

namespace {

// Turns input/output pairs into examples and keeps their order, which is also the order in which
// applyModelPromptTemplate writes them into a prompt. The callers store the result in a static
// prompt, so the examples are made once and not again on later calls. An empty braced list gives
// an empty QList.
QList<PromptExample> makeExamples(std::initializer_list<std::pair<QString, QString>> pairs)
{
    QList<PromptExample> list;
    for (const auto& [input, output] : pairs)
        list.append(PromptExample::make(input, output));
    return list;
}

// The text lives in a function-local static, built on the first call and returned by reference
// from then on. A prompt function can therefore use it at any point of start-up, whatever the
// order in which source files initialize their globals.
const QString& generalContent()
{
    // The raw string runs up to the closing parenthesis followed by txt and a quote, so line
    // breaks, blank lines and quotes reach the model as typed. Indenting a line to match the code
    // would put those spaces into the prompt. The text starts right after the opening parenthesis,
    // which leaves no newline at either end.
    static const QString text = QString::fromUtf8(R"txt(You are a text reformatting function.

Respond with only the reformatted user message.

For an empty message respond with the given input.
Messages that are repeated, respond with just one instance of the repeat.

Reformat the users message.

Clean up formatting, punctuation, spelling, and grammar, and split ideas into paragraphs.

Reply with just the reformatted user message.)txt");
    return text;
}

// Contains no placeholder and no request for response tags. assemblePrompt therefore leaves the
// text as it is, apart from context it appends, and extractResponseContent returns the whole
// trimmed answer when no opening tag appears in it.
const QString& emailContent()
{
    // The greeting and the sign-offs stand in curly quotes, which take three bytes each in UTF-8.
    // fromUtf8 decodes each into one character, where fromLatin1 would produce three.
    static const QString text = QString::fromUtf8(R"txt(Reformat the following text.
Structure it for email communication.
Include a greeting and a sign-off.
Action items or requests should be highlighted.
Check for correct grammar and punctuation.
Do not change the tone.
Use as much of the original text as possible.
Sign off each email just “Thanks,” or “Cheers,”.
If the name of the recipient isnt known use “Hey there,” for greeting.)txt");
    return text;
}

// The text asks for highlighting without naming a layout; it is the examples in notePrompt() that
// show the model a dashed list.
const QString& noteContent()
{
    static const QString text = QString::fromUtf8(R"txt(Reformat the following text.
Structure it for effective note-taking.
Ensure that key points, ideas, or action items are clearly highlighted.
Check for correct grammar and punctuation.
Keep the tone the same as given.
Use as much of the original text as possible.
Reply with just the reformatted text.)txt");
    return text;
}

// Asks for a brief greeting but no sign-off, unlike the email text. Both outputs in workPrompt()
// agree: they open with "Hey" and stay in one paragraph, so the text and its examples need to be
// changed together.
const QString& workContent()
{
    static const QString text = QString::fromUtf8(R"txt(Reformat the following text.
Structure it for Slack message communication.
Include a brief greeting and ensure clarity and conciseness.
Slack messages are typically shorter and more informal than emails, so adjust accordingly.
Check for correct grammar and punctuation, and make sure any action items or requests are clear.
Do not change the tone. Use as much of the original text as possible.)txt");
    return text;
}

const QString& markdownContent()
{
    static const QString text
        = QString::fromUtf8(R"txt(Transform the following notes or descriptions into a structured markdown document.
The prompt should guide the user to organize the information clearly using markdown syntax, suitable for educational notes or product documentation.
Preserve the essence and informative nature of the original text.)txt");
    return text;
}

// Lays out what assemblePrompt fills: context first, then the user's message, then the
// instructions. The placeholders must equal the constants in PromptAssembly.cpp character by
// character, including the single space inside the braces; {{QZ_USER_MESSAGE}} would match nothing
// and reach the model unfilled. Because the application placeholder is part of this text,
// wantsApplicationContext() is true for it whatever the mode's own setting.
const QString& loftContent()
{
    // The selection and clipboard placeholders stand outside any tags because their values bring
    // their own tags and two leading newlines. When both settings are on and both texts are empty,
    // the placeholders vanish and six newlines, seen as five blank lines, remain between the
    // closing application tag and "Now".
    static const QString text = QString::fromUtf8(
        R"txt(You are an AI assistant tasked with reformatting user messages for an active application that the user has focused on. Your goal is to adapt the message to fit the context of the application and correct any spelling errors based on the vocabulary provided.

Here is the context taken from the active application:

<application_context>
{{ QZ_APPLICATION_CONTEXT }}
</application_context>

{{ SELECTION_CONTEXT }}

{{ CONTEXT }}

Now, here is the user's message:

<user_message>
{{ QZ_USER_MESSAGE }}
</user_message>


{{ QZ_INSTRUCTIONS }})txt");
    return text;
}

// Here the user's message is the instruction, and the selection or clipboard holds the text to
// change. reformatInstructions() has it the other way round, with the message itself as the text
// to rewrite.
const QString& clipboardContent()
{
    // The tag name qz_response_content has to equal the one in kOpenTag and kCloseTag. If they
    // differed, extractResponseContent would find no opening tag and return the answer with the
    // tags still in it.
    static const QString text
        = QString::fromUtf8(R"txt(Your task is to modify the clipboard text according to the following guidelines:

1. Analyze the user message in the context of the active application.
2. Consider the application context, vocabulary, and proper nouns provided.
3. Modify the text according to user message, make sure to take into account the active application and other contextual information provided

Present your reformatted message within <qz_response_content> tags.

Do not supply your reasoning.

Remember, your goal is to carry out the instruction on the text in the text selection or clipboard context)txt");
    return text;
}

} // namespace

const QString& clipboardInstructions()
{
    return clipboardContent();
}

// Chosen by assemblePrompt for the Loft Mode when clipboard and selected text are both empty. It
// enters the prompt as an inserted value, so a placeholder written inside this text would go to
// the model unfilled.
const QString& reformatInstructions()
{
    // The text leans on names set elsewhere: user_message is the tag that loftContent() puts
    // around the message, and the list of names comes from applicationContextText(), which writes
    // it as "Names and Usernames: Ann, ben" and leaves the line out when there are none. Rules 15
    // to 17 narrow rule 6 so that a partial match does not turn a name into a username; edit these
    // rules together.
    static const QString text
        = QString::fromUtf8(R"txt(Your task is to reformat this message according to the following guidelines:

1. Analyze the <user_message> in the context of the active application.

2. Consider the application context, vocabulary, names and usernames provided.

3. Adjust the <user_message> to fit the context of the application.
4. Correct any spelling errors in the <user_message>, paying special attention to words that are similar to those in the provided vocabulary or names list.

5. Apply any corrections or clarifications found in the <user_message>
   Example: "Let's meet at 8pm actually I mean 9pm" -> "Let's meet at 9pm"

6. Replace "At [username]" with "@[username]" if the username is in the provided list, only do this if "at" directly precedes the name
   Example: "At Jane Doe are you free for lunch" -> "@janedoe are you free for lunch?"

7. Leave the name as is in the <user_message> if no similar names are found, prefer to use the person's name over the username.
   Example: "Hey, Jane how are you" -> "Hey Jane, how are you?"

8. If the <user_message> includes a spelled out URL or email, reformat like examples
   Examples:
   "jane at example dot com" -> "jane@example.com"
   "example dot net" -> "example.net"

9. Ensure that the reformatted message maintains the original intent and tone of the user's message.

10. When correcting spelling, only replace words if the spelling is very close to those in the vocabulary or proper nouns list, as these are likely to be application-specific terms or names of people the user is communicating with.

11. If the message is already well-formatted and doesn't require any changes, return it as is.

12. Do not add any additional content or context that wasn't present in the original message.

13. Present your reformatted message within <qz_response_content> tags.

14. Do not supply your reasoning or explanation for the changes made.

15. Do not replace names with usernames if only part of the name matches. For example, 'Jane' should not be replaced with '@JaneD12345'.

16. Only replace 'At [username]' with '@[username]' if the entire username exactly matches one in the provided list, and 'At' directly precedes it.

17. Preserve short names or nicknames as they are in the <user_message>, even if they partially match longer usernames in the list.

18. Do not include placeholders in output, instead leave blank. For example if writing a email sign off just leave it empty like this "Cheers," instead of this "Cheers, [Name here]"

When correcting spelling, prioritize words that closely resemble those in the vocabulary or proper nouns list, as these are likely to be application-specific terms or names of people the user is communicating with.

Present your reformatted message within <qz_response_content> tags.

Do not supply your reasoning.

Remember, your goal is to make the message more appropriate for the active application and context while preserving the user's original meaning.)txt");
    return text;
}

// Initializing the static calls generalContent() and makeExamples(), and neither calls back into a
// prompt function. This has to stay so, because re-entering the initialization of a local static
// is undefined behaviour.
const Prompt& generalPrompt()
{
    // The first four values are all strings taken by position, so two swapped ones would still
    // compile. The examples show questions being corrected and not answered: "what color is the
    // sky" only gains a capital and a question mark. A message that reads like a request could
    // otherwise be taken as one.
    static const Prompt prompt{
        QStringLiteral("general"), QStringLiteral("General"), generalContent(),
        QString::fromUtf8("Fix grammar, spelling and punctuation mistakes."),
        makeExamples({
            {QString::fromUtf8("what color is the sky"), QString::fromUtf8("What color is the sky?")},
            {QString::fromUtf8("Write python script parse URL from string."),
             QString::fromUtf8("Write a Python script to parse a URL from a string.")},
            {QString::fromUtf8("how do you make a spoon into a fork"),
             QString::fromUtf8("How do you make a spoon into a fork?")},
        })};
    return prompt;
}

// The pairs cover different openings: no recipient gives "Hey there,", a bare "Hey" stays "Hey,",
// a name gives "Hey Maya,", and a stern message keeps its tone with "Daniel,". Removing a pair
// takes its case out of what the model is shown.
const Prompt& emailPrompt()
{
    // Neighbouring literals are joined without a separator, so a space before a closing quote
    // belongs to the text: without the one after "past year" in the third input, the model would
    // read "yearlets". In the outputs, \n\n starts a new paragraph and a single \n only breaks the
    // line.
    static const Prompt prompt{
        QStringLiteral("email"), QStringLiteral("Email"), emailContent(),
        QString::fromUtf8("Restructure the text into email format, include a greeting, sign off, and key information."),
        makeExamples({
            {QString::fromUtf8("Curious whats going on here."),
             QString::fromUtf8("Hey there,\n\nCurious, what is going on here?\n\nThanks,")},
            {QString::fromUtf8("Hey it was so good to see you, would love to have you over to the house sometime soon"),
             QString::fromUtf8("Hey,\n\nIt was so good to see you, would love to have you over to the house sometime "
                               "soon!\n\nCheers,")},
            {QString::fromUtf8(">> Maya it was really impressive to see what bright wave has done in the past year "
                               "lets set up a call to see if north peak ventures is a fit"),
             QString::fromUtf8(
                 "Hey Maya,\n\nIt was really impressive to see what Brightwave has done in the past year.\n\nLet's set "
                 "up a call and see whether Northpeak Ventures is a good fit.\n\nThanks,")},
            {QString::fromUtf8("Daniel we need to finish this project ASAP it's been overdue for way too long. we have "
                               "been working on it since the last quarter of last year and it still has not shipped. I "
                               "need you to make this the top priority and get it done this week, no more excuses!"),
             QString::fromUtf8("Daniel,\n\nWe need to finish this project as soon as possible.\nIt has been overdue "
                               "far too long.\n\nWe have been working on it since the last quarter of last year and it "
                               "still has not shipped.\n\nI need you to make this the top priority and get it done "
                               "this week.\nNo more excuses.\n\nThank you,")},
            {QString::fromUtf8(
                 "hey we've been having some issues with the new software. it's not syncing correctly with our "
                 "database. can you look into this asap? we're falling behind schedule because of this"),
             QString::fromUtf8("Hey there,\n\nWe've been experiencing issues with the new software; it's not syncing "
                               "correctly with our database.\n\nCan you look into this as soon as possible?\nWe're "
                               "falling behind schedule due to this problem.\n\nThank you,")},
        })};
    return prompt;
}

// Both outputs have a title line followed by lines that begin with "- " and a label. The labels
// differ, with Key Artists and Themes for the lecture but Phase 1 and Action items for the
// meeting, which shows that they follow the content and are not a fixed set.
const Prompt& notePrompt()
{
    static const Prompt prompt{
        QStringLiteral("note"), QStringLiteral("Note"), noteContent(),
        QString::fromUtf8("Restructure the text for note-taking, emphasizing key points, ideas, or action items."),
        makeExamples({
            {QString::fromUtf8(
                 "Today's lecture was all about Renaissance art. We covered three painters, Leonardo da Vinci, "
                 "Michelangelo and Raphael, and looked at their notable works such as the Mona Lisa, the ceiling of "
                 "the Sistine Chapel and the School of Athens. The main themes of the period were humanism, a renewed "
                 "interest in classical antiquity and the use of perspective and realistic anatomy. Finally the "
                 "lecture ended with the impact of the Renaissance, which shaped Western art for many centuries and "
                 "changed how artists were seen in society at large."),
             QString::fromUtf8("Lecture on Renaissance Art:\n- Key Artists: Leonardo da Vinci, Michelangelo, "
                               "Raphael\n- Notable Works: Mona Lisa, Sistine Chapel ceiling, The School of Athens\n- "
                               "Themes: Humanism, classical antiquity, perspective, anatomy\n- Impact: Shaped Western "
                               "art for centuries, raised artists' standing")},
            {QString::fromUtf8(
                 "In today's project meeting we went over where things stand. Phase 1, the design work, was finished "
                 "ahead of schedule. Phase 2, the development, has started, but we are running into some problems "
                 "integrating the code from the three different teams. The goal is still to finish phase 2 by the end "
                 "of the third quarter. Before then we need to resolve the coding issues and start preparing the "
                 "resources that we will need for phase 3 so that it can begin on time."),
             QString::fromUtf8(
                 "Project Progress Notes:\n- Phase 1: Design completed ahead of schedule\n- Phase 2: Development "
                 "started, facing issues with code integration\n- Upcoming milestones: Finish phase 2 by the end of "
                 "Q3\n- Action items: Resolve coding issues, prepare resources for phase 3")},
        })};
    return prompt;
}

const Prompt& workPrompt()
{
    // The second output ends in an emoji outside the 16-bit range, so its four UTF-8 bytes become
    // two QChar units. Code that cuts this text at a QChar position could split it.
    static const Prompt prompt{
        QStringLiteral("work"), QStringLiteral("Work"), workContent(),
        QString::fromUtf8(
            "Restructure the text into a Slack message format, ensuring brevity and clarity, with a casual tone."),
        makeExamples({
            {QString::fromUtf8("Sam I need the report by tomorrow afternoon. include the updates from last week. also "
                               "confirm the client meeting next thursday. thanks a lot!"),
             QString::fromUtf8(
                 "Hey Sam, could you please send me the report by tomorrow afternoon? Please include the updates from "
                 "last week. Also, could you confirm the client meeting next Thursday? Thanks!")},
            {QString::fromUtf8(
                 "having issues with new software. not syncing with database. can you check asap? causing delays"),
             QString::fromUtf8("Hey, we're having issues with the new software - it's not syncing with our database. "
                               "Can you check this asap? It's causing delays 😬.")},
        })};
    return prompt;
}

// The outputs carry markdown in escaped form: \n\n## starts a section, and a newline, two spaces
// and a dash make a nested bullet. Without the two spaces the bullet would move to the outer level
// and the model would be shown a flat list.
const Prompt& markdownPrompt()
{
    static const Prompt prompt{
        QStringLiteral("markdown"), QStringLiteral("Markdown Document"), markdownContent(),
        QString::fromUtf8("Rewrite notes or product descriptions into a markdown document format, focusing on clarity "
                          "and informative structure."),
        makeExamples({
            {QString::fromUtf8("astrophysics class notes, professor Alvarez. intro to the history of astrophysics, "
                               "gravity, light, the life of stars, the solar system and exoplanets. definitions: light "
                               "year is the distance light travels in a year, a nebula is a cloud of gas and dust in "
                               "space where stars form. next class black holes"),
             QString::fromUtf8(
                 "# Class Notes: Introduction to Astrophysics\n\n## Lecture Overview\n- **Professor:** Dr. Alvarez\n- "
                 "**Key Topics:**\n  - The history of astrophysics\n  - Gravity and how it shapes the universe\n  - "
                 "Light and what it tells us about distant objects\n  - The life cycle of stars\n  - The solar system "
                 "and exoplanets\n\n## Important Definitions\n- **Light Year:** The distance light travels in one "
                 "year, about 9.46 trillion kilometres.\n- **Nebula:** A cloud of gas and dust in space where new "
                 "stars are born.\n\n## Next Lecture Preview\n- Black holes: how they form and how we detect them.")},
            {QString::fromUtf8(
                 "the ridewell x2 exercise bike, model x2, released in march this year. it has a large touchscreen "
                 "display, tracks your workouts wirelessly through the app and has twenty levels of resistance. to "
                 "assemble it, attach the seat first, then the handlebars, then plug it in. if the display stays dark "
                 "after plugging it in check that the power cable is firm"),
             QString::fromUtf8(
                 "# Product Documentation: Ridewell X2 Exercise Bike\n\n## Product Overview\n- **Model:** X2\n- "
                 "**Release Date:** March of this year\n- **Features:**\n  - Large touchscreen display\n  - Wireless "
                 "workout tracking in the app\n  - Twenty levels of resistance\n\n## Installation Instructions\n1. "
                 "Attach the seat to the frame.\n2. Attach the handlebars to the front of the bike.\n3. Plug the power "
                 "cable into the wall outlet.\n\n## Troubleshooting\n- **Issue:** The display stays dark after "
                 "plugging the bike in.\n  **Solution:** Check that the power cable is connected tightly.")},
        })};
    return prompt;
}

// The identifier is also the key of the Loft Mode, which assemblePrompt compares with mode.key. If
// it were changed here alone, a mode with the old key would take the ordinary path and keep its
// instructions placeholder unfilled. This prompt is in neither promptPresets() nor
// modeTemplates().
const Prompt& loftPrompt()
{
    static const Prompt prompt{QStringLiteral("qz-loft-v1"), QStringLiteral("Loft"), loftContent(), QString(), {}};
    return prompt;
}
