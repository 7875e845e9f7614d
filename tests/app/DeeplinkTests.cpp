#include "app/Deeplinks.h"

#include <gtest/gtest.h>

using namespace sayloft::app;

TEST(Deeplinks, ParseTable)
{
    using K = DeeplinkCommand::Kind;
    struct Case {
        const char* in;
        K kind;
        const char* key;
    };
    for (auto c : {Case{"sayloft://record", K::toggleRecord, ""}, Case{"sayloft://settings", K::openSettings, ""},
                   Case{"sayloft://mode?key=meeting", K::activateMode, "meeting"},
                   Case{"sayloft://mode?key=my%20mode", K::activateMode, "my mode"},
                   Case{"sayloft://mode?key=../x", K::activateMode, "../x"}, Case{"sayloft://nothing", K::unknown, ""},
                   Case{"file:///tmp/a.wav", K::transcribeFile, ""}, Case{"/tmp/b.wav", K::transcribeFile, ""}}) {
        const DeeplinkCommand d = parseDeeplink(QString::fromUtf8(c.in));
        EXPECT_EQ(d.kind, c.kind) << c.in;
        EXPECT_EQ(d.modeKey, QString::fromUtf8(c.key)) << c.in;
    }
    EXPECT_EQ(parseDeeplink("file:///tmp/a%20b.wav").filePath, "/tmp/a b.wav");
}
