#pragma once

#include "platform/nametagger/NameTagger.h"

class WordLists;

// Names told by word lists (WordLists). A run of capitalised words joined by blanks is a
// name when its words are known proper names, or unknown words beside one. A word that is
// a proper name and a common word too ("Bob", "Brown") counts beside another name, or
// alone where its capital stands out: not first in its sentence or label, in running text
// (more words in lower case than common words with a capital). A word first in its
// sentence or label counts alone only when it is a proper name and no common word. Days,
// months and the like are at most part of a name ("August Winterbottom"). Titles ("Mr",
// "Frau") mark the words after them as a name; legal forms ("Corp", "GmbH") end an
// organisation's name. Common words, codes (capitals only, digits) and single letters are
// no names.
class WordListNameTagger : public NameTagger {
public:
    // lists: none for the standard lists, loaded when names are first asked for.
    explicit WordListNameTagger(const WordLists* lists = nullptr);
    QStringList names(const QString& text) const override;

private:
    const WordLists* lists_;
};
