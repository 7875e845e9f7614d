// Markdown to the result view's HTML fragment, as golden cases.
#include "ui/kit/HTMLConverter.h"
#include "ui/recording/RecordingFormat.h"

#include <gtest/gtest.h>

namespace {

// One conversion and the exact HTML expected for it. The name also becomes part of the test's
// name, so it has to stay unique once its punctuation is replaced.
struct Golden {
    const char* name;
    const char* markdown;
    bool lineBreaks;
    const char* html;
};

// The line break rules are the least obvious part. A paragraph before a heading gets a br only
// with lineBreaks on, while an outer list is followed by one in either setting, even at the end of
// the text: "- a" nested around "- b" gives one br after the outer list and none after the inner.
// Text in a block quote comes out without a quote element, and a list in one still gets its br.
const Golden kGolden[] = {
    {"empty", "", true, ""},
    {"blank lines only", "\n\n   \n", true, ""},
    {"plain paragraph", "Hello world", true, "<p>Hello world</p>"},
    {"marker unchanged", "Hi {{ preresultText }}", true, "<p>Hi {{ preresultText }}</p>"},
    {"heading then paragraph", "# Title\n\nBody", true, "<h1>Title</h1><p>Body</p>"},
    {"paragraph then heading", "Body\n\n## Next", true, "<p>Body</p><br><h2>Next</h2>"},
    {"paragraph then heading, no breaks", "Body\n\n## Next", false, "<p>Body</p><h2>Next</h2>"},
    {"list then paragraph", "- one\n- two\n\nafter", true, "<ul><li>one</li><li>two</li></ul><br><p>after</p>"},
    {"list then paragraph, no breaks", "- one\n- two\n\nafter", false,
     "<ul><li>one</li><li>two</li></ul><br><p>after</p>"},
    {"ordered list drops start", "3. c\n4. d", true, "<ol><li>c</li><li>d</li></ol><br>"},
    {"loose list items stay bare", "- one\n\n- two", true, "<ul><li>one</li><li>two</li></ul><br>"},
    {"nested list not followed by br", "- a\n  - b", true, "<ul><li>a<ul><li>b</li></ul></li></ul><br>"},
    {"list in block quote followed by br", "> - a", true, "<ul><li>a</li></ul><br>"},
    {"paragraph in block quote", "> quoted", true, "<p>quoted</p>"},
    {"soft break", "one\ntwo", true, "<p>one<br>two</p>"},
    {"hard break", "one  \ntwo", true, "<p>one<br>two</p>"},
    {"inline styles", "*i* **b** ~~s~~", true, "<p><i>i</i> <b>b</b> <strike>s</strike></p>"},
    {"link", "[site](https://example.com \"t\")", true, "<p><a href=\"https://example.com\">site</a></p>"},
    {"link without destination", "[x]()", true, "<p><a href=\"#\">x</a></p>"},
    {"link destination escaped", "[x](https://e.com/?a=1&b=\"2\")", true,
     "<p><a href=\"https://e.com/?a=1&amp;b=&quot;2&quot;\">x</a></p>"},
    {"image shows its description", "![alt text](a.png)", true, "<p>alt text</p>"},
    {"code block", "```js\nlet a = 1 < 2;\n```", true, "<pre>let a = 1 &lt; 2;\n</pre>"},
    {"code span keeps its text", "use `a<b` here", true, "<p>use a&lt;b here</p>"},
    {"inline and block html dropped", "a <b>x</b> c\n\n<div>block</div>", true, "<p>a x c</p>"},
    {"thematic break dropped", "a\n\n---\n\nb", true, "<p>a</p><p>b</p>"},
    {"unchecked task item", "- [ ] task", true, "<ul><li>task</li></ul><br>"},
    {"checked task item", "- [x] done", true, "<ul><li>done</li></ul><br>"},
    {"leading empty brackets dropped", "[] note", true, "<p>note</p>"},
    {"bracket blank bracket kept", "a [ ] b", true, "<p>a [ ] b</p>"},
    {"escaping and no smart punctuation", "\"quote\" -- a < b & c > d", true,
     "<p>&quot;quote&quot; -- a &lt; b &amp; c &gt; d</p>"},
    {"table", "| A | B |\n|---|---|\n| 1 | 2 |\n| 3 | 4 |", true,
     "<table><tbody><tr><td><b>A</b></td><td><b>B</b></td></tr><tr><td>1</td><td>2</td></tr>"
     "<tr><td>3</td><td>4</td></tr></tbody></table>"},
    {"table cell escaping", "| x |\n|---|\n| a<b |", true,
     "<table><tbody><tr><td><b>x</b></td></tr><tr><td>a&lt;b</td></tr></tbody></table>"},
};

// Holds no state: the class only ties the table's rows to the test body below.
class ConverterGolden : public ::testing::TestWithParam<Golden> { };

TEST_P(ConverterGolden, RendersFragment)
{
    const Golden& g = GetParam();
    // Both sides are compared as std::string, so a failure prints readable HTML. The match is
    // exact, including white space and the order of attributes.
    EXPECT_EQ(HTMLConverter::convert(QString::fromUtf8(g.markdown), g.lineBreaks).toStdString(), std::string(g.html));
}

// GoogleTest accepts only letters, digits and underscores in these names, and they must differ
// within the suite. "paragraph then heading, no breaks" becomes
// "paragraph_then_heading__no_breaks".
INSTANTIATE_TEST_SUITE_P(Cases, ConverterGolden, ::testing::ValuesIn(kGolden), [](const auto& info) {
    std::string name;
    // The cast in the loop matters because std::isalnum is undefined for negative values, which a
    // plain char can hold.
    for (const char* p = info.param.name; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
});

// Characters outside ASCII must come out as they are, not as entities. The microphone takes two
// UTF-16 units, so splitting the text between units would show here.
TEST(ConverterText, NonAsciiTextPassesThrough)
{
    EXPECT_EQ(HTMLConverter::convert(QStringLiteral("Grüße — 日本語 🎤"), true),
              QStringLiteral("<p>Grüße — 日本語 🎤</p>"));
}

// The two inputs are treated differently: result is Markdown and gets converted, while interim is
// plain text and is only escaped.
struct Preresult {
    const char* name;
    const char* result;
    const char* interim;
    const char* html;
};

// The grey span goes inside the last paragraph, after a space: "One\n\nTwo" with "three" leaves
// the first paragraph alone and extends the second. With an empty result the span makes a
// paragraph of its own, without the space. An interim text that holds the marker itself must stay
// literal, so it may not be expanded a second time.
const Preresult kPreresult[] = {
    {"one word each", "Hello", "world", "<p>Hello <span style=\"color: gray\">world</span></p>"},
    {"empty result", "", "first", "<p><span style=\"color: gray\">first</span></p>"},
    {"markup in interim stays text", "Done", "<b>x</b> & 'y' \"z\"",
     "<p>Done <span style=\"color: gray\">&lt;b&gt;x&lt;/b&gt; &amp; &#39;y&#39; &quot;z&quot;</span></p>"},
    {"markdown in interim not formatted", "A", "**bold**", "<p>A <span style=\"color: gray\">**bold**</span></p>"},
    {"runs on in last paragraph", "One\n\nTwo", "three",
     "<p>One</p><p>Two <span style=\"color: gray\">three</span></p>"},
    {"marker in interim not expanded", "A", "{{ preresultText }}",
     "<p>A <span style=\"color: gray\">{{ preresultText }}</span></p>"},
};

// A type of its own, since a parameterized fixture is bound to one kind of row.
class PreresultHTML : public ::testing::TestWithParam<Preresult> { };

TEST_P(PreresultHTML, AppendsGreyInterimText)
{
    const Preresult& c = GetParam();
    EXPECT_EQ(RecordingFormat::preresultHTML(QString::fromUtf8(c.result), QString::fromUtf8(c.interim)).toStdString(),
              std::string(c.html));
}

// The same naming rule as for the conversion cases: "one word each" becomes "one_word_each", and
// two rows may not end up with the same name.
INSTANTIATE_TEST_SUITE_P(Cases, PreresultHTML, ::testing::ValuesIn(kPreresult), [](const auto& info) {
    std::string name;
    for (const char* p = info.param.name; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
});

} // namespace
