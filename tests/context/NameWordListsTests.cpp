// The word lists the name tagger reads: what each kind of list tells of a word, lists in
// Latin-1, a list that is missing, and the standard lists that scripts/setup installs.
#include "platform/nametagger/WordListNameTagger.h"
#include "platform/nametagger/WordLists.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class NameWordLists : public ::testing::Test {
protected:
    QString list(const char* name, const QByteArray& lines)
    {
        const QString path = dir.filePath(QString::fromLatin1(name));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(lines);
        return path;
    }
    std::vector<WordListSource> sources()
    {
        using S = WordListSource;
        return {
            {list("english", "Alice\nAlice's\nBob\nbob\nnew\nmeeting\nParis\n"), S::english, QLocale::English},
            // Latin-1, as Debian's Swedish list is; "New" is a name there, as in Dutch.
            {list("swedish", "\xc5sa\nNew\nsommer\nparis\n"), S::capitalNames, QLocale::Swedish},
            {list("german", "Sommer\nB\xc3\xbcro\nder\nmorgen\n"), S::capitalNouns, QLocale::German},
            {list("nouns-as-names", "Sommer\nM\xc3\xbcnchen\n"), S::capitalNames, QLocale::Dutch},
            {list("people", "# a comment\n\nOkonkwo\nDer\n"), S::people, QLocale::AnyLanguage},
            {dir.filePath("missing"), S::capitalNames, QLocale::French},
        };
    }
    QTemporaryDir dir;
};

TEST_F(NameWordLists, EachKindOfListTellsItsWords)
{
    testsupport::LogCapture log(QtWarningMsg);
    const WordLists lists(sources());
    EXPECT_EQ(lists.listsRead(), 5);
    EXPECT_TRUE(log.contains(dir.filePath("missing"))) << log.lines.join("\n").toStdString();
    struct Case {
        const char* word;
        WordStanding standing;
    } cases[] = {
        {"Alice", WordStanding::properName},
        {"Bob", WordStanding::alsoCommon}, // "bob" is a common word
        {"Paris", WordStanding::alsoCommon}, // "paris" in another language
        {"New", WordStanding::common}, // English has it in lower case only
        {"Meeting", WordStanding::common},
        {"\u00c5sa", WordStanding::properName}, // read from Latin-1
        {"Sommer", WordStanding::partOfName}, // a German noun, a name in one list, common in another
        {"M\u00fcnchen", WordStanding::properName},
        {"B\u00fcro", WordStanding::common}, // a German noun only
        {"Morgen", WordStanding::common},
        {"Okonkwo", WordStanding::properName},
        {"Der", WordStanding::partOfName}, // a person's name that is a common word
        {"Monday", WordStanding::partOfName}, // the locale's days and months
        {"Mittwoch", WordStanding::partOfName},
        {"Swedish", WordStanding::common}, // languages' names
        {"Infobar", WordStanding::unknown},
    };
    for (const Case& c : cases)
        EXPECT_EQ(int(lists.standing(QString::fromUtf8(c.word))), int(c.standing)) << c.word;
}

TEST_F(NameWordLists, TheTaggerReadsTheListsItIsGiven)
{
    const WordLists lists(sources());
    const WordListNameTagger tagger(&lists);
    EXPECT_EQ(tagger.names(QString::fromUtf8("Dinner with \u00c5sa Okonkwo and Bob in M\u00fcnchen")),
              (QStringList{QString::fromUtf8("\u00c5sa Okonkwo"), "Bob", QString::fromUtf8("M\u00fcnchen")}));
    EXPECT_EQ(tagger.names("Der Sommer in Paris"), (QStringList{}));
    EXPECT_EQ(tagger.names("Infobar Okonkwo, New Meeting on Monday"), (QStringList{"Infobar Okonkwo"}));
}

// The packages that scripts/setup installs hold every list the tagger reads.
TEST(StandardNameWordLists, AreAllInstalled)
{
    EXPECT_EQ(size_t(WordLists::standard().listsRead()), WordLists::standardSources().size());
}

} // namespace
