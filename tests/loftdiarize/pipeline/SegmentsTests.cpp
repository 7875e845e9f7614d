/*
 * Checks the path from labelled windows to named speaker segments. Labels and sample ranges are
 * joined into segments, which are converted to seconds, merged over small gaps and stripped of
 * short pieces. Stored voice profiles are then compared with the embeddings of each cluster, and a
 * cluster with enough hits takes the profile's name. The identification test works on real files
 * in a temporary folder and also checks which log level may carry a path.
 */
#include "DiarizationFixtures.h"

#include "loftdiarize/pipeline/Segments.h"
#include "loftdiarize/pipeline/SpeakerProfiles.h"

#include "support/TestSupport.h"
#include "LibraryLog.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace loftdiarize;
using Segs = std::vector<SpeakerSegment>;

TEST(Segments, LabellingSplitsOverlapsHalfway)
{
    // The first two windows share 12000 to 24000, so the border falls at 18000. The last two
    // overlap too, but have the same label and become one segment.
    EXPECT_EQ(labelSegments({1, 2, 2}, {{0, 24000}, {12000, 36000}, {24000, 48000}}),
              (Segs{{0, 18000, "1"}, {18000, 48000, "2"}}));
    EXPECT_EQ(labelSegments({1, 1}, {{0, 100}, {100, 200}}), (Segs{{0, 200, "1"}})); // touching windows join
    // A gap of a single sample is enough to keep two segments of one speaker apart.
    EXPECT_EQ(labelSegments({1, 1}, {{0, 100}, {101, 200}}), (Segs{{0, 100, "1"}, {101, 200, "1"}}));
    EXPECT_TRUE(labelSegments({}, {}).empty());
    EXPECT_TRUE(labelSegments({1}, {}).empty());
    EXPECT_EQ(labelSegments({1, 2}, {{0, 10}}).size(), 1u); // windows and labels pair up to the shorter list
}

TEST(Segments, MergingAndDroppingTable)
{
    // The first two segments are exactly 0.5 s apart: a limit of 0.5 still merges them, 0.4 does
    // not.
    const Segs apart{{0.0f, 1.0f, "1"}, {1.5f, 2.0f, "1"}, {2.0f, 3.0f, "2"}, {3.1f, 4.0f, "1"}};
    EXPECT_EQ(mergeSameSpeakerSegments(apart, 0.5f), (Segs{{0.0f, 2.0f, "1"}, {2.0f, 3.0f, "2"}, {3.1f, 4.0f, "1"}}));
    EXPECT_EQ(mergeSameSpeakerSegments(apart, 0.4f).size(), 4u);
    EXPECT_TRUE(mergeSameSpeakerSegments({}, 0.5f).empty());
    // The minimum length is inclusive: 0.25 s stays, 0.2 s goes. The remaining segments of speaker
    // 1 are not joined by this step.
    EXPECT_EQ(dropShortSegments({{0.0f, 0.25f, "1"}, {1.0f, 1.2f, "2"}, {2.0f, 3.0f, "1"}}, 0.25),
              (Segs{{0.0f, 0.25f, "1"}, {2.0f, 3.0f, "1"}}));
    EXPECT_EQ(segmentsToSeconds({{16000, 24000, "1"}}, 16000.0f), (Segs{{1.0f, 1.5f, "1"}}));
}

TEST(Segments, ProfileMatchingCountsHits)
{
    const std::vector<std::vector<float>> embeddings{{1, 0}, {1, 0.1f}, {0, 1}, {0.1f, 1}, {1, 0.05f}};
    const std::vector<int32_t> labels{1, 1, 2, 2, 1};
    // Cluster 1 has three embeddings close to the profile, so a minimum of 3 is met and a minimum
    // of 4 gives -1.
    EXPECT_EQ(matchSpeakerProfile({{1, 0}}, embeddings, labels, 3), 1);
    EXPECT_EQ(matchSpeakerProfile({{1, 0}}, embeddings, labels, 4), -1);
    // The profile points away from each embedding (all dot products are negative), so there is
    // nothing to count even with a minimum of 0.
    EXPECT_EQ(matchSpeakerProfile({{-1, -1}}, embeddings, labels, 0), -1); // no hit, whatever the minimum
    EXPECT_EQ(matchSpeakerProfile({{0, 1}, {0.2f, 1}}, embeddings, labels, 2), 2);
}

TEST(Segments, IdentificationRenamesMatchedClustersAndSkipsBadProfiles)
{
    testsupport::TempFolder folder;
    const std::string dir = folder.path().toStdString();
    const std::vector<std::vector<float>> embeddings{{1, 0}, {1, 0.1f}, {0, 1}, {0.1f, 1}};
    const std::vector<int32_t> labels{1, 1, 2, 2};
    const Segs segments{{0, 1, "1"}, {1, 2, "2"}, {2, 3, "1"}};
    // The profile lies along cluster 2, and the name taken from the file ends at the first dot, so
    // the expected label is Ann.
    ASSERT_TRUE(writeEmbeddingFile({{0, 1}}, dir + "/Ann.B.speaker"));
    // This file and the next would match cluster 1 if they were read. That cluster keeping its
    // label "1" shows that the suffix must match in case and stand at the very end.
    ASSERT_TRUE(writeEmbeddingFile({{1, 0}}, dir + "/Bob.SPEAKER")); // not a profile
    ASSERT_TRUE(writeEmbeddingFile({{1, 0}}, dir + "/Bob.speaker.bak")); // not a profile
    ASSERT_TRUE(writeEmbeddingFile({{1, 0, 0}}, dir + "/Wide.speaker")); // another dimension
    std::ofstream(dir + "/Broken.speaker", std::ios::binary) << "short"; // shorter than its header
    // Has to exist before the call whose lines it collects.
    loftdiarizetest::LibraryLog log;
    const Segs named = identifySpeakers(segments, embeddings, labels, 2, dir);
    EXPECT_EQ(named, (Segs{{0, 1, "1"}, {1, 2, "Ann"}, {2, 3, "1"}}));
    // The profile's name (and the folder) only on debug lines.
    EXPECT_EQ(log.levelOf("Skipping a speaker profile that cannot be used"), LOFTDIARIZE_LOG_WARNING);
    EXPECT_EQ(log.levelOf("Skipping a speaker profile that cannot be used: " + dir + "/Broken.speaker"),
              LOFTDIARIZE_LOG_DEBUG);
    // The file name must not leak through a line above debug level, since logs at those levels may
    // be passed on.
    EXPECT_FALSE(log.publicLineHolds("Broken"));

    for (const std::string& missing : {std::string(), dir + "/absent"}) {
        // A fresh log for each pass, so that the count of two lines covers this call alone.
        loftdiarizetest::LibraryLog told;
        // Without a folder the segments come back unchanged. The warning leaves the path out, and
        // the debug line repeats the text with the path appended.
        EXPECT_EQ(identifySpeakers(segments, embeddings, labels, 2, missing), segments);
        ASSERT_EQ(told.lines.size(), 2u) << missing;
        EXPECT_EQ(told.lines[0].level, LOFTDIARIZE_LOG_WARNING);
        EXPECT_EQ(told.lines[0].text,
                  "Specified speaker profile directory does not exist, returning IDed labels, please provide an "
                  "accurate path");
        EXPECT_EQ(told.lines[1].level, LOFTDIARIZE_LOG_DEBUG);
        EXPECT_EQ(told.lines[1].text,
                  "Specified speaker profile directory does not exist, returning IDed labels, please provide an "
                  "accurate path: "
                      + missing);
    }
}
