/*
 * Maps prompt kinds to their text values and back, and lists what a new mode can start from. Apart
 * from Meeting and Custom, the mode templates copy the text and examples of a built-in prompt, so
 * a change to such a prompt reaches the presets and the templates alike. Both conversions rest on
 * one switch, which keeps the text values in a single place.
 */
#include "modes/ModeTemplates.h"

QString promptIDText(PromptID id)
{
    switch (id) {
    case PromptID::message: return QStringLiteral("message");
    case PromptID::document: return QStringLiteral("document");
    case PromptID::email: return QStringLiteral("email");
    case PromptID::note: return QStringLiteral("note");
    case PromptID::custom: return QStringLiteral("custom");
    }
    return QString();
}

// Compares case-sensitively, so "Email" and empty text both yield nullopt.
std::optional<PromptID> promptIDFromText(const QString& text)
{
    // A new enumerator has to be added here as well as in the switch, or its text could be written
    // but not read back.
    for (PromptID id : {PromptID::message, PromptID::document, PromptID::email, PromptID::note, PromptID::custom})
        if (promptIDText(id) == text)
            return id;
    return std::nullopt;
}

QList<Prompt> promptPresets()
{
    return {generalPrompt(), emailPrompt(), markdownPrompt(), workPrompt(), notePrompt()};
}

const QList<ModeConfiguration>& modeTemplates()
{
    // Values follow the member order of ModeConfiguration; the last three are realtimeOutput,
    // useSystemAudio and diarize. Meeting alone turns on the first two.
    static const QList<ModeConfiguration> templates{
        {QStringLiteral("Messages"), QStringLiteral("message.and.waveform.fill"),
         QStringLiteral("Fix grammar, spelling and punctuation mistakes."), generalPrompt().content,
         generalPrompt().examples, false, false, false},
        {QStringLiteral("Email"), QStringLiteral("envelope.fill"),
         QStringLiteral("Restructure the text into email format, include a greeting, sign off, and key information."),
         emailPrompt().content, emailPrompt().examples, false, false, false},
        {QStringLiteral("Note"), QStringLiteral("text.book.closed.fill"),
         QStringLiteral("Produce simple personal notes, highlight key information or tasks."), notePrompt().content,
         notePrompt().examples, false, false, false},
        {QStringLiteral("Meeting"),
         QStringLiteral("person.2.wave.2.fill"),
         QStringLiteral("Show meetings notes in realtime, summarize into key points."),
         QStringLiteral(
             "The following is a transcript from a meeting, summarize it into key points, takeaways and next steps."),
         {},
         true,
         true,
         false},
        {QStringLiteral("Document"), QStringLiteral("doc.fill"),
         QStringLiteral("Organize into a markdown document with a title, summary and sections."),
         markdownPrompt().content, markdownPrompt().examples, false, false, false},
        {QStringLiteral("Custom"),
         QStringLiteral("sparkles"),
         QStringLiteral("Create a Mode from default settings"),
         QStringLiteral("The following is a transcript. Fix any grammar or spelling mistakes."),
         {},
         false,
         false,
         false},
    };
    return templates;
}
