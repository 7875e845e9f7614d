/*
 * Tells how far a capitalised word is a name by looking up its hash in sets built from word lists.
 * The constructor reads each source on a thread of its own, waits for all of them, merges their
 * hashes, adds day, month and language names from the locale data and seals the sets. Lower-case
 * words of the other languages' lists, and the German nouns, go straight from the reading threads
 * into one shared filter, otherCommon_. standing() then asks the sets in a fixed order, and the
 * first match decides. Words are hashed as UTF-8 both when stored and when asked for, or they
 * would not meet.
 */
#include "platform/nametagger/WordLists.h"

#include "core/Logging.h"
#include "platform/nametagger/WordHash.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <thread>

namespace {

QString dict(const char* name)
{
    return QStringLiteral("/usr/share/dict/") + QLatin1String(name);
}

// Takes the length of each character from its first byte and asks that the rest be continuation
// bytes. Latin-1 "år" is E5 72: E5 announces three bytes, the line has two, so it is not UTF-8.
bool isUtf8(QByteArrayView line)
{
    for (qsizetype i = 0; i < line.size();) {
        const auto c = static_cast<unsigned char>(line[i]);
        const int length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        if (length == 0 || i + length > line.size())
            return false;
        for (int k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(line[i + k]) >> 6) != 0x2)
                return false;
        i += length;
    }
    return true;
}

// A line of a list as UTF-8: Latin-1 lines (the Swedish list) are converted.
QByteArrayView asUtf8(QByteArrayView line, QByteArray& buffer)
{
    // The result points into the line or into buffer, so it holds only until the next call with
    // the same buffer.
    if (isUtf8(line))
        return line;
    buffer = QString::fromLatin1(line).toUtf8();
    return buffer;
}

bool startsWithCapital(QByteArrayView utf8)
{
    if (utf8.isEmpty())
        return false;
    const auto first = static_cast<unsigned char>(utf8.front());
    if (first < 0x80)
        return first >= 'A' && first <= 'Z';
    // Four bytes hold the longest UTF-8 character; a following one cut short does no harm, as only
    // the front is looked at.
    const QString decoded = QString::fromUtf8(utf8.first(std::min<qsizetype>(utf8.size(), 4)));
    return !decoded.isEmpty() && decoded.front().isUpper();
}

// What one list gave: the exact sets' hashes; the common words went into the filter.
struct ListWords {
    bool read = false;
    std::vector<std::uint64_t> proper, common; // common: English only
};

// Runs on a reader thread. Returns the exact hashes to the caller, but adds to otherCommon
// directly, which the other readers do at the same time.
ListWords readList(const WordListSource& source, WordFilter& otherCommon)
{
    ListWords words;
    QFile file(source.path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcPlatform).noquote() << "Word list" << source.path << "cannot be read; names are told without it";
        return words;
    }
    const qint64 size = file.size();
    // An empty file is not mapped, and a failed mapping falls back to reading the whole file. The
    // mapping lasts as long as the open file, which is enough because only hashes leave this
    // function.
    const uchar* mapped = size > 0 ? file.map(0, size) : nullptr;
    const QByteArray whole = mapped ? QByteArray() : file.readAll();
    const QByteArrayView text = mapped ? QByteArrayView(reinterpret_cast<const char*>(mapped), size) : whole;
    words.read = true;
    QByteArray buffer;
    for (qsizetype at = 0; at < text.size();) {
        // A last line without a newline ends at the text's end; at then lies beyond it and the
        // loop stops.
        qsizetype end = text.indexOf('\n', at);
        if (end < 0)
            end = text.size();
        QByteArrayView line = text.sliced(at, end - at);
        at = end + 1;
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.isEmpty() || (source.kind == WordListSource::people && line.startsWith('#')))
            continue;
        // English possessives ("Alice's") add nothing to the word itself.
        if (source.kind == WordListSource::english && line.endsWith("'s"))
            continue;
        const QByteArrayView word = asUtf8(line, buffer);
        const std::uint64_t hash = wordHash(word);
        const bool capital = startsWithCapital(word);
        // English keeps both kinds apart exactly. German nouns are hashed with their capital,
        // which is why standing() asks the filter for both spellings. Lower-case entries among the
        // people are dropped.
        switch (source.kind) {
        case WordListSource::english: (capital ? words.proper : words.common).push_back(hash); break;
        case WordListSource::capitalNames:
            if (capital)
                words.proper.push_back(hash);
            else
                otherCommon.add(hash);
            break;
        case WordListSource::capitalNouns: otherCommon.add(hash); break;
        case WordListSource::people:
            if (capital)
                words.proper.push_back(hash);
            break;
        }
    }
    return words;
}

// Capitalised as a word at a sentence's start is written.
QString capitalised(QString word)
{
    if (!word.isEmpty())
        word[0] = word[0].toUpper();
    return word;
}

// Brings locale names to the form standing() is asked for: "janv." is stored as "Janv". Names of
// several words are left out, since a lookup is for a single word.
void addWord(HashedWordSet& set, const QString& word)
{
    QString w = word.trimmed();
    while (w.endsWith(QLatin1Char('.')))
        w.chop(1);
    if (!w.isEmpty() && !w.contains(QLatin1Char(' ')))
        set.add(wordHash(capitalised(w).toUtf8()));
}

} // namespace

std::vector<WordListSource> WordLists::standardSources()
{
    using S = WordListSource;
    return {
        {dict("american-english"), S::english, QLocale::English},
        {dict("ngerman"), S::capitalNouns, QLocale::German},
        {dict("swiss"), S::capitalNouns, QLocale::German},
        {dict("french"), S::capitalNames, QLocale::French},
        {dict("spanish"), S::capitalNames, QLocale::Spanish},
        {dict("italian"), S::capitalNames, QLocale::Italian},
        {dict("portuguese"), S::capitalNames, QLocale::Portuguese},
        {dict("brazilian"), S::capitalNames, QLocale::Portuguese},
        {dict("dutch"), S::capitalNames, QLocale::Dutch},
        {dict("danish"), S::capitalNames, QLocale::Danish},
        {dict("swedish"), S::capitalNames, QLocale::Swedish},
        {QStringLiteral(SAYLOFT_PEOPLE_NAMES), S::people, QLocale::AnyLanguage},
    };
}

const WordLists& WordLists::standard()
{
    static const WordLists lists(standardSources());
    return lists;
}

WordLists::WordLists(const std::vector<WordListSource>& sources)
    : otherCommon_([&] {
        // Adds up the file sizes of just those lists that feed the filter, because it must exist
        // before the first reader starts. A missing file counts as 0.
        std::uint64_t bytes = 0;
        for (const WordListSource& s : sources)
            if (s.kind == WordListSource::capitalNames || s.kind == WordListSource::capitalNouns)
                bytes += std::uint64_t(std::max<qint64>(0, QFileInfo(s.path).size()));
        return bytes;
    }())
{
    QElapsedTimer timer;
    timer.start();
    // Sized beforehand, so each thread writes a slot of its own and the vector never moves under
    // them.
    std::vector<ListWords> read(sources.size());
    {
        // The jthreads join at the end of this block; the results must not be read before that.
        std::vector<std::jthread> readers;
        for (size_t i = 0; i < sources.size(); ++i)
            readers.emplace_back([&, i] { read[i] = readList(sources[i], otherCommon_); });
    }
    for (size_t i = 0; i < sources.size(); ++i) {
        if (!read[i].read)
            continue;
        ++listsRead_;
        if (sources[i].kind == WordListSource::english) {
            englishProper_.add(read[i].proper);
            englishCommon_.add(read[i].common);
        } else {
            (sources[i].kind == WordListSource::people ? people_ : otherProper_).add(read[i].proper);
        }
    }
    // The days and months of the lists' languages, and the names of languages, from the
    // locale data.
    QList<QLocale::Language> languages;
    // Several lists may share a language, as the German and Swiss ones do; its locale is gone
    // through once.
    for (const WordListSource& s : sources)
        if (s.language != QLocale::AnyLanguage && !languages.contains(s.language))
            languages << s.language;
    for (QLocale::Language language : std::as_const(languages)) {
        const QLocale locale(language);
        // Some languages write a name differently within a date and on its own, so both forms are
        // added, long and short.
        for (auto format : {QLocale::LongFormat, QLocale::ShortFormat}) {
            for (int day = 1; day <= 7; ++day) {
                addWord(calendar_, locale.dayName(day, format));
                addWord(calendar_, locale.standaloneDayName(day, format));
            }
            for (int month = 1; month <= 12; ++month) {
                addWord(calendar_, locale.monthName(month, format));
                addWord(calendar_, locale.standaloneMonthName(month, format));
            }
        }
        addWord(languageNames_, locale.nativeLanguageName());
    }
    // Starts after C, which like AnyLanguage is no real language. These are the English names; the
    // native ones were added above.
    for (int l = QLocale::C + 1; l <= QLocale::LastLanguage; ++l)
        addWord(languageNames_, QLocale::languageToString(QLocale::Language(l)));
    // Sealing comes after the last add and before any lookup by standing().
    for (HashedWordSet* set : {&englishProper_, &englishCommon_, &otherProper_, &people_, &calendar_, &languageNames_})
        set->seal();
    qCInfo(lcPlatform).noquote() << QStringLiteral("Name word lists: %1 of %2 read in %3 ms, %4 KB")
                                        .arg(listsRead_)
                                        .arg(sources.size())
                                        .arg(timer.elapsed())
                                        .arg(bytes() / 1024);
}

size_t WordLists::bytes() const
{
    return englishProper_.bytes() + englishCommon_.bytes() + otherProper_.bytes() + people_.bytes() + calendar_.bytes()
        + languageNames_.bytes() + otherCommon_.bytes();
}

// The order of the checks is the ranking: languages, calendar, English, the other languages'
// names, people, then common words. Moving a check changes the answer for words found in several
// lists.
WordStanding WordLists::standing(QStringView word) const
{
    const QByteArray exact = word.toUtf8();
    QString lowerFirst = word.toString();
    if (!lowerFirst.isEmpty())
        lowerFirst[0] = lowerFirst[0].toLower();
    const std::uint64_t asWritten = wordHash(exact), lowered = wordHash(lowerFirst.toUtf8());
    // Comes first so that a language's name stays common even where a list has it as a proper
    // name.
    if (languageNames_.contains(asWritten))
        return WordStanding::common;
    // Before the proper names, so that a month such as "August" cannot stand as a name alone.
    if (calendar_.contains(asWritten))
        return WordStanding::partOfName;
    // English tells first: a word it has only in lower case is common whatever another
    // list holds ("New", "Sales" are names there).
    const bool commonHere = englishCommon_.contains(lowered);
    const bool commonElsewhere = otherCommon_.contains(lowered);
    // For a name in otherProper_, this matters only together with commonElsewhere: a German noun
    // with no lower-case entry stays a proper name, one with such an entry is at most part of a
    // name.
    const bool germanNoun = otherCommon_.contains(asWritten); // German lists hold nouns as written
    if (englishProper_.contains(asWritten))
        return commonHere || commonElsewhere ? WordStanding::alsoCommon : WordStanding::properName;
    if (commonHere)
        return WordStanding::common;
    // German writes its nouns and its names with a capital: a German capital tells only
    // with another list's name ("München", "Jürgen").
    if (otherProper_.contains(asWritten))
        return !commonElsewhere ? WordStanding::properName
            : germanNoun        ? WordStanding::partOfName
                                : WordStanding::alsoCommon;
    // Stricter than for otherProper_: here a German noun of the same spelling is enough to make it
    // only part of a name.
    if (people_.contains(asWritten))
        return commonElsewhere || germanNoun ? WordStanding::partOfName : WordStanding::properName;
    if (commonElsewhere || germanNoun)
        return WordStanding::common;
    return WordStanding::unknown;
}
