#include "platform/nametagger/WordListNameTagger.h"

#include "platform/nametagger/NameTokens.h"
#include "platform/nametagger/WordLists.h"

#include <QHash>
#include <QSet>

namespace {

// Titles before a person's name.
const QSet<QString>& titles()
{
    static const QSet<QString> words{
        "Mr",   "Mrs", "Ms",   "Mx",       "Miss",    "Dr",           "Prof", "Sir",    "Dame",    "Herr",   "Herrn",
        "Frau", "Hr",  "Fr",   "Monsieur", "Madame",  "Mademoiselle", "Mme",  "Mlle",   "Señor",   "Señora", "Señorita",
        "Sr",   "Sra", "Srta", "Signor",   "Signora", "Sig",          "Dott", "Meneer", "Mevrouw", "Dhr",    "Mevr"};
    return words;
}

// Legal forms that end an organisation's name.
const QSet<QString>& legalForms()
{
    static const QSet<QString> words{"Inc", "Corp", "Corporation", "Ltd",  "LLC", "LLP", "PLC", "plc", "GmbH",
                                     "AG",  "KG",   "SA",          "SARL", "BV",  "NV",  "Oy",  "SpA", "Srl"};
    return words;
}

enum class Kind {
    lower, // a word without a capital
    code, // digits, capitals only, a single letter
    title,
    legalForm,
    proper,
    alsoCommon,
    partOfName,
    common,
    unknown,
};

bool inName(Kind k)
{
    return k == Kind::proper || k == Kind::alsoCommon || k == Kind::partOfName || k == Kind::unknown;
}

bool capitalisedKind(Kind k)
{
    return k != Kind::lower && k != Kind::code;
}

Kind kindOfStanding(WordStanding s)
{
    switch (s) {
    case WordStanding::properName: return Kind::proper;
    case WordStanding::alsoCommon: return Kind::alsoCommon;
    case WordStanding::partOfName: return Kind::partOfName;
    case WordStanding::common: return Kind::common;
    case WordStanding::unknown: break;
    }
    return Kind::unknown;
}

// A compound ("Jean-Luc", "E-Mail") the lists do not hold is told by its parts: a name
// when one part is a name and none is common.
Kind kindOfCompound(const QString& word, const WordLists& lists)
{
    bool name = false, everyPartAlsoCommon = true;
    for (const QString& part : word.split(QLatin1Char('-'), Qt::SkipEmptyParts)) {
        if (part.size() < 2 || !part.front().isUpper())
            return Kind::unknown;
        switch (lists.standing(part)) {
        case WordStanding::properName:
            name = true;
            everyPartAlsoCommon = false;
            break;
        case WordStanding::alsoCommon: name = true; break;
        case WordStanding::common:
        case WordStanding::partOfName: return Kind::common;
        case WordStanding::unknown: everyPartAlsoCommon = false; break;
        }
    }
    return !name ? Kind::unknown : everyPartAlsoCommon ? Kind::alsoCommon : Kind::proper;
}

Kind kindOf(const QString& word, const WordLists& lists)
{
    bool digit = false, allCapitals = true;
    for (QChar c : word) {
        digit = digit || c.isDigit();
        allCapitals = allCapitals && !c.isLower();
    }
    if (digit || word.size() < 2)
        return Kind::code;
    if (legalForms().contains(word))
        return Kind::legalForm;
    if (!word.front().isUpper())
        return Kind::lower;
    // The pronoun ("I'm", "I'll").
    if (word.size() > 2 && word.at(0) == QLatin1Char('I') && !word.at(1).isLetter())
        return Kind::code;
    if (titles().contains(word))
        return Kind::title;
    if (allCapitals)
        return Kind::code;
    const Kind kind = kindOfStanding(lists.standing(word));
    if (kind == Kind::unknown && word.contains(QLatin1Char('-')))
        return kindOfCompound(word, lists);
    return kind;
}

struct Word {
    NameToken token;
    Kind kind;
    int sentence = 0;
};

class Reader {
public:
    Reader(const QString& text, const WordLists& lists)
    {
        // A window repeats its words: each is looked up once.
        QHash<QString, Kind> kinds;
        for (const NameToken& token : nameTokens(text)) {
            auto known = kinds.constFind(token.text);
            if (known == kinds.constEnd())
                known = kinds.insert(token.text, kindOf(token.text, lists));
            words_.append({token, *known});
        }
        int sentence = 0;
        QList<int> lowerCase{0}, capitalised{0};
        for (qsizetype i = 0; i < words_.size(); ++i) {
            Word& w = words_[i];
            // "Dr. Okonkwo": the title's full stop ends no sentence.
            if (i > 0 && words_[i - 1].kind == Kind::title && words_[i - 1].token.periodAfter
                && w.token.opensSentence) {
                w.token.opensSentence = false;
                w.token.joined = true;
            }
            if (i > 0 && w.token.opensSentence) {
                ++sentence;
                lowerCase << 0;
                capitalised << 0;
            }
            w.sentence = sentence;
            // Running text has more words in lower case than common words with a capital.
            if (w.kind == Kind::lower)
                ++lowerCase[sentence];
            else if ((w.kind == Kind::common || w.kind == Kind::unknown || w.kind == Kind::partOfName)
                     && !w.token.opensSentence)
                ++capitalised[sentence];
        }
        for (int s = 0; s <= sentence; ++s)
            runningText_ << (lowerCase[s] > capitalised[s]);
    }

    QStringList names()
    {
        for (qsizetype begin = 0; begin < words_.size();) {
            if (!capitalisedKind(words_[begin].kind)) {
                ++begin;
                continue;
            }
            qsizetype end = begin + 1;
            while (end < words_.size() && capitalisedKind(words_[end].kind) && words_[end].token.joined)
                ++end;
            readRun(begin, end);
            begin = end;
        }
        return names_;
    }

private:
    QList<Word> words_;
    QList<bool> runningText_;
    QStringList names_;

    void add(qsizetype begin, qsizetype end)
    {
        QStringList parts;
        for (qsizetype i = begin; i < end; ++i)
            parts << words_[i].token.text;
        names_ << parts.join(QLatin1Char(' '));
    }

    // A run of capitalised words joined by blanks: an organisation's name up to each legal
    // form, names in the rest.
    void readRun(qsizetype begin, qsizetype end)
    {
        qsizetype from = begin;
        for (qsizetype i = begin + 1; i < end; ++i) {
            if (words_[i].kind != Kind::legalForm)
                continue;
            // "Call Acme Corp": a common word that opens the sentence is no part of it.
            qsizetype first = from;
            if (i - first >= 2 && words_[first].token.opensSentence && words_[first].kind == Kind::common)
                ++first;
            add(first, i + 1);
            from = i + 1;
        }
        readNames(from, end);
    }

    void readNames(qsizetype begin, qsizetype end)
    {
        for (qsizetype i = begin; i < end;) {
            if (words_[i].kind == Kind::title) {
                qsizetype first = i + 1;
                while (first < end && words_[first].kind == Kind::title)
                    ++first;
                qsizetype last = first < end && words_[first].kind != Kind::legalForm ? first + 1 : first;
                while (last < end && inName(words_[last].kind))
                    ++last;
                if (last > first)
                    add(first, last);
                i = last > first ? last : first;
                continue;
            }
            if (!inName(words_[i].kind)) {
                ++i;
                continue;
            }
            qsizetype last = i + 1;
            while (last < end && inName(words_[last].kind))
                ++last;
            // "Der Koch", "Jan Novak": a word that is at most part of a name does not open one
            // at a sentence's start.
            const qsizetype first = words_[i].kind == Kind::partOfName && words_[i].token.opensSentence ? i + 1 : i;
            if (first < last && isName(first, last, begin, end))
                add(first, last);
            i = last;
        }
    }

    // Whether the capital of a word that is a common word too stands out: not first in its
    // sentence, in running text.
    bool standsOut(const Word& w) const { return !w.token.opensSentence && runningText_[w.sentence]; }

    bool isName(qsizetype begin, qsizetype end, qsizetype runBegin, qsizetype runEnd) const
    {
        int proper = 0, alsoCommon = 0, unknown = 0;
        const Word* common = nullptr;
        for (qsizetype i = begin; i < end; ++i) {
            switch (words_[i].kind) {
            case Kind::proper: ++proper; break;
            case Kind::alsoCommon:
                ++alsoCommon;
                common = &words_[i];
                break;
            case Kind::unknown: ++unknown; break;
            default: break;
            }
        }
        if (end - begin == 1) {
            if (proper == 1)
                return true;
            if (alsoCommon == 0 || !standsOut(*common))
                return false;
            // Alone among the capitals of its run, but for a word that opens the sentence.
            for (qsizetype i = runBegin; i < runEnd; ++i)
                if (i != begin && !words_[i].token.opensSentence)
                    return false;
            return true;
        }
        return proper > 0 || alsoCommon >= 2 || (alsoCommon == 1 && unknown > 0 && standsOut(*common));
    }
};

} // namespace

WordListNameTagger::WordListNameTagger(const WordLists* lists)
    : lists_(lists)
{
}

QStringList WordListNameTagger::names(const QString& text) const
{
    return Reader(text, lists_ ? *lists_ : WordLists::standard()).names();
}
