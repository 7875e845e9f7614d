/*
 * Checks how speaker profiles are named, stored and sampled. A speaker's name is cleaned into a
 * file name, the chosen cluster's embeddings are written there behind a small header, and reading
 * returns an empty list when the file is missing or inconsistent. The tests also keep names out of
 * ordinary log lines, and use temporary folders so that profiles from other runs cannot interfere.
 */
#include "DiarizationFixtures.h"
#include "LibraryLog.h"

#include "loftdiarize/pipeline/SpeakerProfiles.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <array>
#include <fstream>
#include <set>

using namespace loftdiarize;

TEST(SpeakerProfiles, NameCleaningTable)
{
    // Spaces become underscores, while control characters and path characters are dropped. Leading
    // dots go too, but a dot inside a name stays, as in "Dr. Ann". A name with nothing left falls
    // back to "default_speaker".
    const std::pair<std::string, std::string> cases[] = {
        {"Ann Lee", "Ann_Lee"},
        {" Ann ", "_Ann_"},
        {"Ann\t", "Ann"},
        {"Ann\n", "Ann"},
        {"a/b:c?", "abc"},
        {"Dr. Ann", "Dr._Ann"},
        {"<>|*", "default_speaker"},
        {"\t\n", "default_speaker"},
        {"../etc", "etc"},
        {"..", "default_speaker"},
        {"x\x01y", "xy"},
    };
    for (const auto& [name, cleaned] : cases)
        EXPECT_EQ(sanitizeSpeakerName(name), cleaned) << name;
    // 254 ASCII bytes then a two-byte character: the cut keeps whole characters only.
    const std::string longName = std::string(254, 'a') + "\xc3\xa9" + "tail";
    // The limit is 255 bytes. Byte 255 would be the first half of the two-byte character, so the
    // cut falls back to 254.
    const std::string cut = sanitizeSpeakerName(longName);
    EXPECT_EQ(cut, std::string(254, 'a'));
    EXPECT_LE(sanitizeSpeakerName(std::string(300, 'b')).size(), 255u);
}

TEST(SpeakerProfiles, FileFormatRoundTripsAndRejectsWrongSizes)
{
    testsupport::TempFolder folder;
    const std::string path = folder.filePath("p.speaker").toStdString();
    const std::vector<std::vector<float>> embeddings{{1.5f, -2.25f, 3.0f}, {0.1f, 0.2f, 0.3f}};
    ASSERT_TRUE(writeEmbeddingFile(embeddings, path));
    // The header is two 64-bit numbers, the row count and the row length, 16 bytes in all. Two
    // rows of three 4-byte floats add 24, giving 40.
    EXPECT_EQ(QFile(QString::fromStdString(path)).size(), 16 + 4 * 2 * 3);
    EXPECT_EQ(readEmbeddingFile(path), embeddings);

    testing::internal::CaptureStderr();
    // Header promising more than the file holds, or a huge count that would overflow.
    for (const std::array<uint64_t, 2> header : {std::array<uint64_t, 2>{5, 3}, {uint64_t(1) << 62, 4}}) {
        {
            // The inner scope closes the stream, so the bytes are on disk before the file is read
            // back.
            std::ofstream f(path, std::ios::binary | std::ios::trunc);
            f.write(reinterpret_cast<const char*>(header.data()), 16);
            f.write("abcdefgh", 8);
        }
        EXPECT_TRUE(readEmbeddingFile(path).empty()) << header[0];
    }
    EXPECT_TRUE(readEmbeddingFile(folder.filePath("missing.speaker").toStdString()).empty());
    EXPECT_FALSE(writeEmbeddingFile(embeddings, "/nonexistent-folder/p.speaker"));
    testing::internal::GetCapturedStderr();
}

// A profile's file name is the speaker's name: what fails with a profile names the file on a
// debug line only.
TEST(SpeakerProfiles, AProfileThatFailsNamesItsFileOnADebugLineOnly)
{
    testsupport::TempFolder folder;
    const std::string shortFile = folder.filePath("Ann Lee.speaker").toStdString();
    // Five bytes, less than the 16-byte header.
    std::ofstream(shortFile, std::ios::binary) << "short";
    const std::string badSize = folder.filePath("Bea.speaker").toStdString();
    {
        // A header with no data after it, which gives the size mismatch rather than the "too
        // short" message.
        const std::array<uint64_t, 2> header{5, 3};
        std::ofstream f(badSize, std::ios::binary);
        f.write(reinterpret_cast<const char*>(header.data()), 16);
    }
    const std::string missing = folder.filePath("Cy.speaker").toStdString();
    const std::string unwritable = "/nonexistent-folder/Dee.speaker";

    // Created before the four failing calls, whose order must match the table below because log
    // lines are checked by position.
    loftdiarizetest::LibraryLog log;
    EXPECT_TRUE(readEmbeddingFile(shortFile).empty());
    EXPECT_TRUE(readEmbeddingFile(badSize).empty());
    EXPECT_TRUE(readEmbeddingFile(missing).empty());
    EXPECT_FALSE(writeEmbeddingFile({{1.0f}}, unwritable));
    const std::pair<std::string, std::string> told[] = {
        {"Speaker profile is too short", shortFile},
        {"Speaker profile size does not match its header", badSize},
        {"Unable to open file for reading", missing},
        {"Unable to open file for writing", unwritable},
    };
    ASSERT_EQ(log.lines.size(), 2 * std::size(told));
    for (size_t i = 0; i < std::size(told); ++i) {
        EXPECT_EQ(log.lines[2 * i].text, told[i].first);
        EXPECT_NE(log.lines[2 * i].level, LOFTDIARIZE_LOG_DEBUG);
        EXPECT_EQ(log.lines[2 * i + 1].text, told[i].first + ": " + told[i].second);
        EXPECT_EQ(log.lines[2 * i + 1].level, LOFTDIARIZE_LOG_DEBUG);
    }
    for (const char* name : {"Ann", "Bea", "Cy", "Dee", ".speaker"})
        EXPECT_FALSE(log.publicLineHolds(name)) << name;
}

TEST(SpeakerProfiles, SavingSamplesAtMostAHundred)
{
    diarizationtest::SeededRun seeded(5);
    testsupport::TempFolder folder;
    const std::string dir = folder.path().toStdString();
    std::vector<std::vector<float>> embeddings;
    std::vector<int32_t> labels;
    // The first value of each embedding is its index, so a saved row can be traced back to its
    // origin. Indices 0 to 99 form cluster 1, with exactly 100 members, and 100 to 200 form
    // cluster 2, with 101.
    for (int i = 0; i < 201; ++i) {
        embeddings.push_back({float(i), 1.0f});
        labels.push_back(i < 100 ? 1 : 2);
    }
    saveSpeakerProfile(dir, embeddings, labels, 1, "Ann Lee");
    const auto whole = readEmbeddingFile(dir + "/Ann_Lee.speaker");
    ASSERT_EQ(whole.size(), 100u);
    // At exactly 100 members nothing is sampled: all rows are saved in their original order.
    EXPECT_EQ(whole, std::vector<std::vector<float>>(embeddings.begin(), embeddings.begin() + 100));

    // One member over the limit, the smallest cluster that has to be sampled.
    saveSpeakerProfile(dir, embeddings, labels, 2, "Ann Lee"); // 101 members; replaces the file
    const auto sampled = readEmbeddingFile(dir + "/Ann_Lee.speaker");
    ASSERT_EQ(sampled.size(), 100u);
    // 100 different members of the cluster: drawn without repetition.
    std::set<float> members;
    for (const auto& e : sampled) {
        EXPECT_GE(e[0], 100.0f);
        EXPECT_LE(e[0], 200.0f);
        EXPECT_EQ(e[1], 1.0f);
        members.insert(e[0]);
    }
    EXPECT_EQ(members.size(), 100u);

    try {
        saveSpeakerProfile(dir, embeddings, labels, 7, "Nobody");
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "No embeddings found for the specified cluster");
    }
    // An unknown cluster must fail before a file is created, so no empty profile is left behind.
    EXPECT_FALSE(QFile::exists(QString::fromStdString(dir + "/Nobody.speaker")));
    testing::internal::CaptureStderr();
    // A failed write surfaces as an exception here, whereas writeEmbeddingFile only returns false.
    EXPECT_THROW(saveSpeakerProfile("/nonexistent-folder", embeddings, labels, 1, "Ann"), std::runtime_error);
    testing::internal::GetCapturedStderr();
}
