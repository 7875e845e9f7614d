#pragma once

#include "platform/nametagger/HashedWordSet.h"
#include "platform/nametagger/WordFilter.h"

#include <QLocale>
#include <QString>
#include <QStringView>
#include <vector>

// What the word lists tell of a word written with a capital.
enum class WordStanding {
    properName, // written with a capital in a list, and no common word in any
    alsoCommon, // a proper name that is a common word too ("Bob", "Brown", "Paris")
    partOfName, // a day or a month ("Monday", "Mai"), or a name of one list that is a common
    // word in another and a noun in German ("Sommer"): at most part of a name
    common, // a common word only ("Meeting", "Container", "Rechnung"), or a language's name
    unknown, // in no list ("Infobar", "Priya")
};

// One word list: a file of one word a line, UTF-8 or Latin-1.
struct WordListSource {
    enum Kind {
        english, // a capital marks a proper name; the other words are common
        capitalNames, // the same, in another language
        capitalNouns, // nouns have a capital too (German): only lower-case words tell
        people, // names of people
    };
    QString path;
    Kind kind = english;
    QLocale::Language language = QLocale::AnyLanguage; // for the names of its days and months
};

// The word lists a name is told by: proper names (people, places, organisations) from
// common words, in the languages whose lists are given. Immutable once made; safe to read
// from any thread.
class WordLists {
public:
    // Debian's word lists of the languages the program offers (where Debian has one of a
    // size fit to load) and the people names that scripts/setup installs.
    static std::vector<WordListSource> standardSources();
    // The standard lists, loaded on the first call, on the caller's thread (never the
    // main thread: the loading reads some 30 MB); later calls wait for it and share them.
    static const WordLists& standard();

    // Loads the lists, each on a thread of its own; a list that cannot be read is logged
    // and left out.
    explicit WordLists(const std::vector<WordListSource>& sources);

    // The standing of a word as written, its first letter a capital.
    WordStanding standing(QStringView word) const;

    int listsRead() const { return listsRead_; }
    size_t bytes() const;

private:
    HashedWordSet englishProper_, englishCommon_, otherProper_, people_, calendar_, languageNames_;
    WordFilter otherCommon_; // the other lists' lower-case words, and the capitalised nouns
    int listsRead_ = 0;
};
