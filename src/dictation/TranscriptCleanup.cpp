/*
 * Cleans a recognised transcript in a fixed order: bracketed asides go first, then spoken
 * punctuation words become marks if asked for, and last come the user's replacements. Each step
 * works on the text the one before it left, so the order changes the result.
 */
#include "dictation/TranscriptCleanup.h"

#include "settings/SettingsManager.h"

#include <QRegularExpression>

namespace {

// Spoken punctuation, matched as whole words only.
struct SpokenMark {
    const char* pattern;
    const char* mark;
};
// Each pattern also takes the space before the word and a mark the recogniser put after it: "hello
// comma world" becomes "hello, world". The new-line row takes the space after it too, so the next
// line starts clean.
constexpr SpokenMark kSpokenMarks[] = {
    {R"([ ]?\b[pP]eriod\b[.,]?)", "."},
    {R"([ ]?\b[sS]emi[- ]?colon\b[.,]?)", ";"},
    {R"([ ]?\b[sS]lash\b[.,]?)", "/"},
    {R"([, ]?\b[cC]omma\b[.,]?)", ","},
    {R"([ ]?\b[nN]ew[- ]?line\b[., ]?)", "\n"},
    {R"([ ]?\b[qQ]uestion[- ]?[mM]ark\b[.,?]?)", "?"},
    {R"([ ]?\b[eE]xclamation[- ]?[mM]ark\b[.,!]?)", "!"},
    {R"([ ]?\b[dD]ash\b[-.,!]?)", "-"},
};

const QRegularExpression& cached(const char* pattern, QRegularExpression::PatternOptions options = {})
{
    // Compiled once per thread, so no lock is needed. Entries are never dropped, which suits fixed
    // patterns only, and a later insert may move them, so use the returned reference at once.
    static thread_local QHash<QString, QRegularExpression> cache;
    const QString key = QString::fromUtf8(pattern) + QChar(0) + QString::number(int(options));
    auto it = cache.find(key);
    if (it == cache.end())
        it = cache.insert(key, QRegularExpression(QString::fromUtf8(pattern), options));
    return *it;
}

// Unlike QString::trimmed, this leaves tabs and line breaks at the ends.
QString trimSpaces(const QString& text)
{
    qsizetype begin = 0, end = text.size();
    while (begin < end && text[begin] == QLatin1Char(' '))
        ++begin;
    while (end > begin && text[end - 1] == QLatin1Char(' '))
        --end;
    return text.mid(begin, end - begin);
}

// Expands a replacement template: "$n" is capture group n ("$0" the whole match), a
// backslash makes the next character literal, everything else is copied.
QString expandTemplate(const QString& templ, const QRegularExpressionMatch& match)
{
    QString out;
    for (qsizetype i = 0; i < templ.size(); ++i) {
        const QChar c = templ[i];
        if (c == QLatin1Char('\\') && i + 1 < templ.size()) {
            out += templ[++i];
        } else if (c == QLatin1Char('$') && i + 1 < templ.size() && templ[i + 1].isDigit()) {
            // One digit is read: "$12" is group 1 followed by a "2".
            const int group = templ[++i].digitValue();
            out += match.captured(group);
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace

QString applyReplacements(const QString& text, const Replacement& replacement)
{
    if (replacement.original.isEmpty())
        return text; // would match at every word boundary
    // The user's text is escaped, so it matches literally and has no groups of its own; only "$0"
    // brings text into the template. The boundaries keep "cat" from matching inside "category".
    const QRegularExpression pattern(QStringLiteral("\\b") + QRegularExpression::escape(replacement.original)
                                         + QStringLiteral("\\b"),
                                     QRegularExpression::CaseInsensitiveOption);
    QString out;
    qsizetype last = 0;
    auto it = pattern.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        // Matches are found in the untouched input, so inserted text is not searched again by the
        // same rule.
        out += QStringView(text).mid(last, m.capturedStart() - last);
        out += expandTemplate(replacement.with, m);
        last = m.capturedEnd();
    }
    out += QStringView(text).mid(last);
    return out;
}

QString postProcessTranscript(const QString& text, bool literalPunctuation, const QList<Replacement>& replacements)
{
    QString t = text;
    // The shortest match is taken, so "[a] b [c]" keeps its "b".
    t.replace(cached(R"(\[.*?\])"), QString());
    t.replace(cached(R"(\(.*?\))"), QString());
    t.replace(cached(R"(\*.*?\*)"), QString());
    // Removing an aside at either end leaves its space behind: "[noise] hello" is " hello" by now.
    t = trimSpaces(t);
    if (literalPunctuation) {
        // The recogniser's own marks must go before the loop, or this would delete the marks just
        // spoken.
        t.replace(cached(R"([,.;/.?!])"), QString());
        for (const SpokenMark& row : kSpokenMarks)
            t.replace(cached(row.pattern), QString::fromUtf8(row.mark));
    }
    // Replacements chain in list order: a later one can match what an earlier one wrote.
    for (const Replacement& r : replacements)
        t = applyReplacements(t, r);
    return t;
}
