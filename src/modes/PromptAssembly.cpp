/*
 * Builds the prompt for one dictation and takes the answer out of the model's reply. buildPrompt
 * gets the front application's description through readApplicationContext, whose callback runs
 * assemblePrompt; applyModelPromptTemplate puts a prompt, examples and input into the model's own
 * layout, and extractResponseContent handles the reply. The ModeManager methods add the
 * asynchronous reading and the model lookup, while the functions in prompts work on their
 * arguments alone and fill text through fillPlaceholders.
 */
#include "models/ModelManager.h"
#include "modes/ModeManager.h"
#include "modes/ModeTemplates.h"
#include "modes/PromptAssembly.h"

#include <QMetaObject>
#include <memory>

namespace {

// Filling compares these character by character, so a prompt with other spacing inside the braces
// stays unfilled.
const QString kInstructions = QStringLiteral("{{ QZ_INSTRUCTIONS }}");
const QString kApplicationContext = QStringLiteral("{{ QZ_APPLICATION_CONTEXT }}");
const QString kSelectionContext = QStringLiteral("{{ SELECTION_CONTEXT }}");
const QString kContext = QStringLiteral("{{ CONTEXT }}");
const QString kUserMessage = QStringLiteral("{{ QZ_USER_MESSAGE }}");
const QString kPrompt = QStringLiteral("{{ PROMPT }}");
const QString kInput = QStringLiteral("{{ INPUT }}");
const QString kExamples = QStringLiteral("{{ EXAMPLES }}");
const QString kExampleInput = QStringLiteral("{{ EXAMPLE_INPUT }}");
const QString kExampleOutput = QStringLiteral("{{ EXAMPLE_OUTPUT }}");
const QString kOpenTag = QStringLiteral("<qz_response_content>");
const QString kCloseTag = QStringLiteral("</qz_response_content>");

// Removes the longest proper prefix of tag that text ends with.
void chopPartialTag(QString& text, const QString& tag)
{
    // Tries the longest prefix first so that the whole fragment goes: "Hi</qz_" with the closing
    // tag becomes "Hi". A complete tag is not matched, while a single "<" at the end is.
    for (qsizetype length = tag.size() - 1; length > 0; --length) {
        if (text.endsWith(QStringView(tag).left(length))) {
            text.chop(length);
            return;
        }
    }
}

} // namespace

QString fillPlaceholders(const QString& text, const QList<std::pair<QString, QString>>& values)
{
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype at = text.indexOf(QLatin1String("{{"), i);
        if (at < 0) {
            out += QStringView(text).mid(i);
            break;
        }
        out += QStringView(text).mid(i, at - i);
        bool filled = false;
        // The first matching entry wins. Placeholders must not be empty, as an empty one would
        // match without moving i forward.
        for (const auto& [placeholder, value] : values) {
            if (QStringView(text).mid(at).startsWith(placeholder)) {
                out += value;
                i = at + placeholder.size();
                filled = true;
                break;
            }
        }
        // Moves on by one brace, not two, so a placeholder behind a stray brace is still found: in
        // "{{{ INPUT }}" the first brace is copied and the match succeeds at index 1. Unknown
        // placeholders come out unchanged.
        if (!filled) {
            out += QLatin1Char('{');
            i = at + 1;
        }
    }
    return out;
}

void ModeManager::buildPrompt(const Mode& mode, const QString& prompt, const QString& userMessage,
                              const QString& clipboardText, const QString& selectedText,
                              std::function<void(const QString&)> done)
{
    // Captures copies, because it can run after buildPrompt has returned and the caller's strings
    // are gone.
    auto finish = [mode, prompt, userMessage, clipboardText, selectedText, done](const QString& applicationContext) {
        const QString text
            = prompts::assemblePrompt(mode, prompt, {userMessage, clipboardText, selectedText, applicationContext});
        if (done)
            done(text);
    };
    readApplicationContext(prompts::wantsApplicationContext(mode, prompt), std::move(finish));
}

void ModeManager::readApplicationContext(bool wanted, std::function<void(const QString&)> done)
{
    if (!wanted || !context_) {
        // Queued so that done runs from the event loop and not inside this call. Qt drops the call
        // if this object is destroyed first.
        QMetaObject::invokeMethod(
            this, [done] { done(QString()); }, Qt::QueuedConnection);
        return;
    }
    // The front program is asked off the main thread; the answers come back here.
    context_->readFrontApplication(
        this, [this, done](std::optional<FrontApplication> application, std::optional<QString> focused) {
            if (!application) {
                done(QString());
                return;
            }
            context_->namesFromFrontWindow(this, [done, app = *application, focused](const QStringList& names) {
                done(prompts::applicationContextText(app, focused, names));
            });
        });
}

QString ModeManager::applyModelPromptTemplate(const Mode& mode, const QString& prompt,
                                              const QList<PromptExample>& examples, const QString& input) const
{
    // Without a model manager or a matching model the result is an empty string, not the bare
    // prompt.
    const auto model = modelManager_ ? modelManager_->languageModel(mode.languageModelID) : std::nullopt;
    return model ? prompts::applyModelPromptTemplate(*model, prompt, examples, input) : QString();
}

QString ModeManager::formatExample(const PromptExample& example, const QString& layout)
{
    return prompts::formatExample(example, layout);
}

QString ModeManager::extractResponseContent(const QString& text, ResponsePhase phase)
{
    return prompts::extractResponseContent(
        text, phase == ResponsePhase::streaming ? prompts::ResponsePhase::streaming : prompts::ResponsePhase::final);
}

namespace prompts {

bool wantsApplicationContext(const Mode& mode, const QString& prompt)
{
    return prompt.contains(kApplicationContext) || mode.contextFromActiveApplication;
}

QString applicationContextText(const FrontApplication& application, const std::optional<QString>& focusedElement,
                               const QStringList& names)
{
    QString context = QStringLiteral("User is currently using ") + application.name;
    if (application.url)
        context += QStringLiteral(" and is at URL: ") + *application.url;
    if (focusedElement)
        context += QStringLiteral("\n\nFocused on this element: ") + *focusedElement + QStringLiteral(" \n");
    if (!names.isEmpty())
        context += QStringLiteral("\n\nNames and Usernames: ") + names.join(QStringLiteral(", "));
    return context;
}

QString assemblePrompt(const Mode& mode, const QString& prompt, const PromptContext& context)
{
    const bool loft = mode.key == loftPrompt().id;
    QList<std::pair<QString, QString>> values;
    if (loft) {
        // Text in either place makes the message an instruction about that text; with neither, the
        // message itself is what gets reformatted.
        const bool haveText = !context.clipboardText.isEmpty() || !context.selectedText.isEmpty();
        values.append({kInstructions, haveText ? clipboardInstructions() : reformatInstructions()});
    }
    // Collects context that goes to the end. Outside the Loft Mode, "Fix it." without
    // placeholders, with application context "A", context template "T" and clipboard "C", becomes
    // "Fix it.\n\nA\n\nT\n\nC".
    QString appended;
    if (wantsApplicationContext(mode, prompt)) {
        if (prompt.contains(kApplicationContext))
            values.append({kApplicationContext, context.applicationContext});
        else
            appended += QStringLiteral("\n\n") + context.applicationContext;
    }
    // Empty text still gets an entry, so that the placeholder is removed and not left in the
    // prompt.
    if (mode.contextFromSelection) {
        values.append({kSelectionContext,
                       context.selectedText.isEmpty()
                           ? QString()
                           : QStringLiteral("\n\nThe user has the following text selected\n\n"
                                            "<text_selection_context>")
                               + context.selectedText + QStringLiteral("</text_selection_context>")});
    }
    if (mode.contextFromClipboard) {
        if (context.clipboardText.isEmpty())
            values.append({kContext, QString()});
        else if (loft)
            values.append({kContext,
                           QStringLiteral("\n\n<clipboard_context>") + context.clipboardText
                               + QStringLiteral("</clipboard_context>")});
        else
            appended += QStringLiteral("\n\n") + mode.contextTemplate + QStringLiteral("\n\n") + context.clipboardText;
    }
    if (prompt.contains(kUserMessage))
        values.append({kUserMessage, context.userMessage});
    // The appended part is joined after filling, so braces in copied text are not taken for
    // placeholders.
    return fillPlaceholders(prompt, values) + appended;
}

QString applyModelPromptTemplate(const Model& languageModel, const QString& prompt,
                                 const QList<PromptExample>& examples, const QString& input)
{
    // Stays empty when there are no examples, so the "Examples:" heading disappears along with the
    // placeholder.
    QString examplesText;
    if (!examples.isEmpty()) {
        examplesText = QStringLiteral("\n\nExamples:\n");
        for (const PromptExample& example : examples)
            examplesText += formatExample(example, languageModel.promptExampleTemplate);
        examplesText += QStringLiteral("\n\n");
    }
    return fillPlaceholders(languageModel.promptTemplate,
                            {{kPrompt, prompt}, {kInput, input}, {kExamples, examplesText}});
}

QString formatExample(const PromptExample& example, const QString& layout)
{
    return fillPlaceholders(layout, {{kExampleInput, example.input}, {kExampleOutput, example.output}});
}

QString extractResponseContent(const QString& text, ResponsePhase phase)
{
    QString answer = text;
    bool closed = false;
    const qsizetype open = text.indexOf(kOpenTag);
    if (open >= 0) {
        const qsizetype start = open + kOpenTag.size();
        const qsizetype close = text.indexOf(kCloseTag, start); // only after the opening tag
        closed = close >= 0;
        // Without a closing tag, as in mid-stream or in a reply that was cut off, everything after
        // the opening tag counts.
        answer = closed ? text.mid(start, close - start) : text.mid(start);
    }
    // A partial tag is hidden only while more text can follow: "Hello <qz_resp" shows as "Hello"
    // until the tag is complete. In the final phase a trailing "<" may belong to the answer, so it
    // stays.
    if (phase == ResponsePhase::streaming && !closed) {
        if (open < 0)
            chopPartialTag(answer, kOpenTag);
        chopPartialTag(answer, kCloseTag);
    }
    return answer.trimmed();
}

} // namespace prompts
