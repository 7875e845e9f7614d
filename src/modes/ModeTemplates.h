#pragma once

#include "modes/Mode.h"

#include <QList>
#include <QString>
#include <optional>

// Kinds of prompts, stored by their text value.
enum class PromptID { message, document, email, note, custom };
QString promptIDText(PromptID id);
std::optional<PromptID> promptIDFromText(const QString& text);

// One template offered when a mode is created.
struct ModeConfiguration {
    QString name;
    QString icon;
    QString description;
    QString prompt;
    QList<PromptExample> promptExamples;
    bool realtimeOutput = false;
    bool useSystemAudio = false;
    bool diarize = false;
};

// Built once on first use (thread-safe) and unchanged afterwards; the examples' ids stay
// the same within one run.
const Prompt& generalPrompt();
const Prompt& emailPrompt();
const Prompt& notePrompt();
const Prompt& workPrompt();
const Prompt& markdownPrompt();
const Prompt& loftPrompt();
// The presets in the order of the prompt preset list: general, email, markdown, work, note.
QList<Prompt> promptPresets();

// What replaces "{{ QZ_INSTRUCTIONS }}" in the Loft Mode: with selected or copied text,
// and without.
const QString& clipboardInstructions();
const QString& reformatInstructions();

const QList<ModeConfiguration>& modeTemplates();
