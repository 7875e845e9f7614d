#include "platform/nametagger/NameTokens.h"

namespace {

bool isWordChar(QChar c)
{
    return c.isLetterOrNumber() || c.isMark();
}

bool isApostrophe(QChar c)
{
    return c == QLatin1Char('\'') || c == QChar(0x2019);
}

// Characters after which a sentence or a label begins: line and paragraph breaks, a
// label's colon, list separators and dashes.
bool opensNext(QChar c)
{
    static const QString marks = QStringLiteral("\n\r\u2028\u2029:;|\u2022\u00b7\u25b8\u203a\u00bb\u2013\u2014");
    return marks.contains(c);
}

bool endsSentence(QChar c)
{
    return c == QLatin1Char('.') || c == QLatin1Char('!') || c == QLatin1Char('?') || c == QChar(0x2026);
}

// Marks the characters of blank-separated pieces that hold a user name or an address.
QList<bool> addressPieces(const QString& text)
{
    QList<bool> skipped(text.size(), false);
    for (qsizetype begin = 0; begin < text.size();) {
        if (text.at(begin).isSpace()) {
            ++begin;
            continue;
        }
        qsizetype end = begin;
        while (end < text.size() && !text.at(end).isSpace())
            ++end;
        const QStringView piece = QStringView(text).sliced(begin, end - begin);
        if (piece.contains(QLatin1Char('@')) || piece.contains(QLatin1String("://")))
            std::fill(skipped.begin() + begin, skipped.begin() + end, true);
        begin = end;
    }
    return skipped;
}

QString withoutPossessive(QString word)
{
    if (word.size() > 2 && isApostrophe(word.at(word.size() - 2))
        && (word.back() == QLatin1Char('s') || word.back() == QLatin1Char('S')))
        word.chop(2);
    return word;
}

} // namespace

QList<NameToken> nameTokens(const QString& text)
{
    const QList<bool> skipped = addressPieces(text);
    QList<NameToken> tokens;
    QString current;
    bool opens = true, parted = false;
    auto flush = [&] {
        if (current.isEmpty())
            return;
        NameToken token;
        token.text = withoutPossessive(current);
        token.opensSentence = opens;
        token.joined = !tokens.isEmpty() && !parted;
        tokens.append(token);
        current.clear();
        opens = parted = false;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (skipped.at(i)) {
            flush();
            parted = true;
            continue;
        }
        const bool next = i + 1 < text.size() && !skipped.at(i + 1) && text.at(i + 1).isLetter();
        if (isWordChar(c) || ((isApostrophe(c) || c == QLatin1Char('-')) && !current.isEmpty() && next)) {
            current += c;
            continue;
        }
        flush();
        if (c == QLatin1Char('_') || (c.isSpace() && !opensNext(c)))
            continue; // a blank: the words on either side may form one name
        parted = true;
        if (opensNext(c)) {
            opens = true;
        } else if (endsSentence(c)) {
            if (c == QLatin1Char('.') && !tokens.isEmpty() && i > 0 && isWordChar(text.at(i - 1)))
                tokens.back().periodAfter = true;
            // A full stop inside a word ("Smith.docx", "v1.2") ends no sentence.
            if (i + 1 >= text.size() || text.at(i + 1).isSpace())
                opens = true;
        } else if (c == QLatin1Char('-') && i > 0 && text.at(i - 1).isSpace()) {
            opens = true; // a dash between blanks
        }
    }
    flush();
    return tokens;
}
