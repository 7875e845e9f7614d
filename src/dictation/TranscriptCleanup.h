#pragma once

#include <QList>
#include <QString>

struct Replacement;

// The clean-up every transcript passes once: asides in brackets, parentheses and
// asterisks removed, outer spaces trimmed, spoken punctuation turned into marks (when
// the mode asks for it), then the user's replacements in list order.
QString postProcessTranscript(const QString& text, bool literalPunctuation, const QList<Replacement>& replacements);

// One replacement: the original matched as a whole word, case-insensitively; the
// replacement text is a template where "$0" is the matched text and "\" escapes.
QString applyReplacements(const QString& text, const Replacement& replacement);
