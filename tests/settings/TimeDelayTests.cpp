/*
 * Checks the two fixed lists of delay choices, the agreement of their default entries with the
 * defaults table, and the lookup from a stored duration in seconds to a position in a list.
 */
#include "settings/TimeDelay.h"
#include "settings/UserDefaults.h"

#include <gtest/gtest.h>

TEST(TimeDelay, ListsAndDefaults)
{
    const auto& voice = voiceModelActiveDelayOptions();
    const auto& clip = restoreClipboardTimeDelayOptions();
    ASSERT_EQ(voice.size(), 8);
    ASSERT_EQ(clip.size(), 8);
    EXPECT_EQ(voice[kDefaultTimeDelayIndex].label, "1 minute");
    EXPECT_EQ(clip[kDefaultTimeDelayIndex].label, "750 milliseconds");
    // The table's defaults are the lists' default entries.
    EXPECT_EQ(UserDefaults::defaultValue(SettingsKey::voiceModelActiveDelay).toDouble(),
              voice[kDefaultTimeDelayIndex].duration);
    EXPECT_EQ(UserDefaults::defaultValue(SettingsKey::restoreClipboardTimeDelay).toDouble(),
              clip[kDefaultTimeDelayIndex].duration);
    EXPECT_EQ(&voiceModelActiveDelayOptions()[0], &voice[0]); // built once, same ids
}

TEST(TimeDelay, MatchingStoredDurations)
{
    const auto& clip = restoreClipboardTimeDelayOptions();
    EXPECT_EQ(clip[0].label, "250 milliseconds");
    EXPECT_DOUBLE_EQ(clip[0].duration, 0.25);
    EXPECT_EQ(matchTimeDelay(clip, 0.25), 0);
    // The old value 0.3 is mapped to the first entry, 0.25, in the clipboard list alone; the other
    // list finds nothing for it. Index 0 is a real match, distinct from the empty result for no
    // match.
    EXPECT_EQ(matchTimeDelay(clip, 0.3), 0); // stored by earlier versions
    EXPECT_EQ(matchTimeDelay(clip, 2), 4);
    // There is no rounding to the nearest entry: 0.26 is close to 0.25 and still finds nothing.
    EXPECT_FALSE(matchTimeDelay(clip, 0.26));
    EXPECT_FALSE(matchTimeDelay(voiceModelActiveDelayOptions(), 0.3));
    EXPECT_EQ(matchTimeDelay(voiceModelActiveDelayOptions(), 3600), 7);
}
