/*
 * Creates the word-list tagger on first use and keeps that one.
 */
#include "platform/nametagger/NameTagger.h"

#include "platform/nametagger/WordListNameTagger.h"

NameTagger& NameTagger::standard()
{
    static WordListNameTagger tagger;
    return tagger;
}
