#include "platform/nametagger/NameTagger.h"

#include <QSet>
#include <initializer_list>

NameTagger& NameTagger::standard()
{
    static HeuristicNameTagger tagger;
    return tagger;
}

namespace {

QSet<QString> wordSet(std::initializer_list<const char*> words)
{
    QSet<QString> set;
    for (const char* word : words)
        set.insert(QString::fromLatin1(word));
    return set;
}

// Capitalised words that are no names: pronouns, articles and other function words,
// titles, days and months.
const QSet<QString>& notNames()
{
    static const QSet<QString> words = wordSet(
        {"i",        "me",     "my",         "mine",      "myself",  "you",      "your",      "yours",   "yourself",
         "he",       "him",    "his",        "himself",   "she",     "her",      "hers",      "herself", "it",
         "its",      "itself", "we",         "us",        "our",     "ours",     "ourselves", "they",    "them",
         "their",    "theirs", "themselves", "who",       "whom",    "whose",    "what",      "which",   "this",
         "that",     "these",  "those",      "the",       "a",       "an",       "and",       "or",      "but",
         "if",       "then",   "so",         "to",        "of",      "in",       "on",        "at",      "by",
         "for",      "with",   "from",       "as",        "is",      "are",      "was",       "were",    "be",
         "been",     "do",     "does",       "did",       "not",     "no",       "yes",       "ok",      "okay",
         "hi",       "hello",  "hey",        "dear",      "thanks",  "thank",    "please",    "mr",      "mrs",
         "ms",       "miss",   "dr",         "prof",      "sir",     "madam",    "monday",    "tuesday", "wednesday",
         "thursday", "friday", "saturday",   "sunday",    "january", "february", "march",     "april",   "may",
         "june",     "july",   "august",     "september", "october", "november", "december",  "today",   "tomorrow",
         "yesterday"});
    return words;
}

// Words that open a sentence before the name they are about ("Call Erin Brown"): at a
// sentence's start they are no part of the name that follows.
const QSet<QString>& openers()
{
    static const QSet<QString> words
        = wordSet({"call",     "email",   "e-mail",  "mail",      "text",         "phone",  "ring",    "ping",
                   "message",  "ask",     "tell",    "remind",    "invite",       "meet",   "see",     "thank",
                   "send",     "forward", "cc",      "bcc",       "reply",        "write",  "contact", "visit",
                   "schedule", "book",    "lunch",   "dinner",    "breakfast",    "coffee", "meeting", "talk",
                   "chat",     "sync",    "welcome", "introduce", "congratulate", "pay",    "notify",  "follow",
                   "check",    "brief",   "greet",   "interview", "hire",         "cancel", "confirm", "update"});
    return words;
}

struct Token {
    QString text;
    bool sentenceStart = false;
    bool breakBefore = false; // punctuation between this token and the one before
};

QList<Token> tokenize(const QString& text)
{
    QList<Token> tokens;
    bool sentenceStart = true;
    bool punctuation = false;
    QString current;
    auto flush = [&] {
        if (current.isEmpty())
            return;
        tokens.append({current, sentenceStart, punctuation});
        current.clear();
        sentenceStart = false;
        punctuation = false;
    };
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const bool inWord = c.isLetterOrNumber()
            || ((c == QLatin1Char('\'') || c == QChar(0x2019) || c == QLatin1Char('-')) && !current.isEmpty()
                && i + 1 < text.size() && text.at(i + 1).isLetter());
        if (inWord) {
            current += c;
            continue;
        }
        flush();
        if (c == QLatin1Char('.') || c == QLatin1Char('!') || c == QLatin1Char('?') || c == QLatin1Char('\n')
            || c == QLatin1Char(':') || c == QChar(0x2029)) {
            sentenceStart = true;
        }
        if (!c.isSpace())
            punctuation = true;
        if (c == QLatin1Char('@')) {
            // A user name is no name of a person: skip the word that follows.
            while (i + 1 < text.size() && (text.at(i + 1).isLetterOrNumber() || text.at(i + 1) == QLatin1Char('_')))
                ++i;
        }
    }
    flush();
    return tokens;
}

bool isCapitalised(const QString& word)
{
    return !word.isEmpty() && word.at(0).isUpper() && word.at(0).isLetter();
}

} // namespace

QStringList HeuristicNameTagger::names(const QString& text) const
{
    const QList<Token> tokens = tokenize(text);
    const auto candidate
        = [&](int k) { return isCapitalised(tokens[k].text) && !notNames().contains(tokens[k].text.toLower()); };
    // Runs of capitalised words, each one name ("Ann Lee").
    struct Run {
        int begin, end;
    };
    QList<Run> runs;
    for (int i = 0; i < tokens.size();) {
        if (!candidate(i)) {
            ++i;
            continue;
        }
        int end = i + 1;
        while (end < tokens.size() && candidate(end) && !tokens[end].breakBefore && !tokens[end].sentenceStart)
            ++end;
        // "Call Erin Brown": the verb that opens the sentence is no part of the name.
        const int begin
            = end - i > 1 && tokens[i].sentenceStart && openers().contains(tokens[i].text.toLower()) ? i + 1 : i;
        runs.append({begin, end});
        i = end;
    }
    // Words that stand as names in running text: in a run of several words, or alone
    // where no sentence begins.
    QSet<QString> runningNames;
    for (const Run& r : runs)
        if (r.end - r.begin > 1 || !tokens[r.begin].sentenceStart)
            for (int k = r.begin; k < r.end; ++k)
                runningNames.insert(tokens[k].text);
    QStringList out;
    for (const Run& r : runs) {
        // A lone capitalised word that begins a sentence is just a capital letter, unless
        // the text names it elsewhere.
        if (r.end - r.begin == 1 && tokens[r.begin].sentenceStart && !runningNames.contains(tokens[r.begin].text))
            continue;
        QStringList words;
        for (int k = r.begin; k < r.end; ++k)
            words << tokens[k].text;
        out << words.join(QLatin1Char(' '));
    }
    return out;
}
