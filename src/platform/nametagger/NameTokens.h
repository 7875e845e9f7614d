#pragma once

#include <QList>
#include <QString>

// A word of a text as the name tagger reads it.
struct NameToken {
    QString text; // without a possessive ending ("Alice's" is "Alice")
    bool opensSentence = false; // first of the text, of a line, of a sentence or after a label's colon
    bool joined = false; // only blanks or underscores between it and the word before
    bool periodAfter = false; // a full stop right after it ("Dr.")
};

// The words of a text, in order: letters and digits, with inner apostrophes and hyphens
// ("O'Brien", "Jean-Luc"). Blank-separated pieces holding "@" or "://" (user names, mail
// addresses, web addresses) are no words; they part the words around them.
QList<NameToken> nameTokens(const QString& text);
