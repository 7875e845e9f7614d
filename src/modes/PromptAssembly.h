#pragma once

#include "context/WorkspaceApplication.h"
#include "models/Model.h"
#include "modes/Mode.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>

// Prompt assembly as plain functions over a mode, a model and the context of one
// dictation: no files, no event loop, no manager.
namespace prompts {

// What the front application and the user supplied for one prompt.
struct PromptContext {
    QString userMessage;
    QString clipboardText;
    QString selectedText;
    // The front application's description (applicationContextText); empty when none was read.
    QString applicationContext;
};

// Whether the prompt needs the front application's description for this mode.
bool wantsApplicationContext(const Mode& mode, const QString& prompt);

// "User is currently using <name>[ and is at URL: <url>]", the focused element and the
// names of the front window.
QString applicationContextText(const WorkspaceApplication& application, const std::optional<QString>& focusedElement,
                               const QStringList& names);

// The mode's prompt with its placeholders filled from context. The Loft Mode (its key)
// gets its instructions and tagged context; other modes get the copied text appended after
// their context template. Values are inserted once and never searched again.
QString assemblePrompt(const Mode& mode, const QString& prompt, const PromptContext& context);

// The language model's own layout around prompt, examples and input.
QString applyModelPromptTemplate(const Model& languageModel, const QString& prompt,
                                 const QList<PromptExample>& examples, const QString& input);
QString formatExample(const PromptExample& example, const QString& layout);

// The answer between the response tags. While streaming, a tag that has only partly
// arrived is hidden; a final answer keeps every character it has.
enum class ResponsePhase { streaming, final };
QString extractResponseContent(const QString& text, ResponsePhase phase);

} // namespace prompts

// Fills each placeholder of values in one pass over text: inserted values are never
// searched again.
QString fillPlaceholders(const QString& text, const QList<std::pair<QString, QString>>& values);
