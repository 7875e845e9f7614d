/*
 * Checks the JSON form of a recording's metadata: the exact text written, lenient reading,
 * replacing the speakers inside an existing file, and the date stamps. Most writer cases take the
 * record from sample(), change the fields under test, write it to meta.json in a temporary folder,
 * and then compare either the raw bytes or the record that fromBytes rebuilds from them. Calls
 * that write return an optional error, so std::nullopt means success throughout. Reading has no
 * error result: content that cannot be used shows up as default field values.
 */
#include "core/BundleInfo.h"
#include "history/RecordingMetadata.h"
#include "models/Model.h"
#include "support/SmallDisk.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {

// A file that cannot be opened gives the same empty array as an empty file, so a missing output
// shows up as a mismatch against the expected text.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The ASSERT leaves only this helper, and the calling test goes on after a failed open. The QFile
// closes on return, which flushes the bytes before the code under test opens the same path.
void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// The values are picked to exercise the writer: slashes that get escaped, a non-ASCII letter, an
// empty but present prompt, and one segment with confidence and speaker next to one with neither.
// The llmResult and languageModelName fields are left alone, so their keys do not appear in the
// golden text.
RecordingMetadata sample()
{
    RecordingMetadata r;
    r.datetime = "2024-07-01T14:05:09";
    r.appVersion = "1.2.3";
    r.modelKey = "small";
    r.modelName = "Standard";
    r.duration = 6000;
    r.processingTime = 120;
    r.recordingDevice = "alsa/input";
    r.languageSelected = "en";
    r.translationEnabled = true;
    r.rawResult = "and/or caf\u00e9";
    r.result = "And/or caf\u00e9.";
    r.prompt = "";
    r.modeName = "Default";
    // These times and the 0.25 are exact in binary floating point, so the golden text can hold
    // short decimals such as 1.5 without rounding noise.
    r.segments = {{"Hi.", 0.0f, 1.5f, 0.25f, 0}, {"There", 1.5f, 2.0f, std::nullopt, std::nullopt}};
    r.speakers = {{"Ann", 0}};
    return r;
}

} // namespace

TEST(RecordingMetadataWriter, GoldenText)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("meta.json");
    ASSERT_EQ(RecordingMetadata::write(sample(), path), std::nullopt);
    // Keys in field order, " : " separators, escaped slashes, absent optionals left out.
    EXPECT_EQ(readAll(path).toStdString(),
              "{\n"
              "  \"datetime\" : \"2024-07-01T14:05:09\",\n"
              "  \"appVersion\" : \"1.2.3\",\n"
              "  \"modelKey\" : \"small\",\n"
              "  \"modelName\" : \"Standard\",\n"
              "  \"duration\" : 6000,\n"
              "  \"processingTime\" : 120,\n"
              "  \"recordingDevice\" : \"alsa\\/input\",\n"
              "  \"languageSelected\" : \"en\",\n"
              "  \"literalPunctuationEnabled\" : false,\n"
              "  \"translationEnabled\" : true,\n"
              "  \"rawResult\" : \"and\\/or caf\xc3\xa9\",\n"
              "  \"result\" : \"And\\/or caf\xc3\xa9.\",\n"
              "  \"realtimeEnabled\" : false,\n"
              "  \"separateSpeakersEnabled\" : false,\n"
              "  \"systemAudioEnabled\" : false,\n"
              "  \"applicationContextEnabled\" : false,\n"
              "  \"prompt\" : \"\",\n"
              "  \"modeName\" : \"Default\",\n"
              "  \"segments\" : [\n"
              "    {\n"
              "      \"text\" : \"Hi.\",\n"
              "      \"start\" : 0.0,\n"
              "      \"end\" : 1.5,\n"
              "      \"confidence\" : 0.25,\n"
              "      \"speaker\" : 0\n"
              "    },\n"
              "    {\n"
              "      \"text\" : \"There\",\n"
              "      \"start\" : 1.5,\n"
              "      \"end\" : 2.0\n"
              "    }\n"
              "  ],\n"
              "  \"speakers\" : [\n"
              "    {\n"
              "      \"name\" : \"Ann\",\n"
              "      \"number\" : 0\n"
              "    }\n"
              "  ]\n"
              "}");
}

TEST(RecordingMetadataWriter, EmptyOptionalIsWrittenAbsentIsNot)
{
    RecordingMetadata r = sample();
    // Assigning a null QString still engages the optional. It has to come out as an empty JSON
    // string, while the reset llmResult below must leave no key at all.
    r.languageModelName = QString();
    r.llmResult.reset();
    const auto json = r.toJSON();
    ASSERT_TRUE(json.contains("languageModelName"));
    EXPECT_EQ(json["languageModelName"], "");
    EXPECT_FALSE(json.contains("llmResult"));
}

TEST(RecordingMetadataWriter, NonFiniteFloatsAreWrittenAsZero)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("meta.json");
    RecordingMetadata r = sample();
    // JSON has no notation for NaN or infinity. The three values cover each kind of non-finite
    // float, in start, end and the optional confidence, which is engaged here and so does get
    // written.
    r.segments = {{"x", std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                   -std::numeric_limits<float>::infinity(), 1}};
    ASSERT_EQ(RecordingMetadata::write(r, path), std::nullopt);
    const RecordingMetadata back = RecordingMetadata::fromBytes(readAll(path));
    // Stops the test before the indexing below if the segment was lost on the way through the
    // file.
    ASSERT_EQ(back.segments.size(), 1);
    EXPECT_EQ(back.segments[0].start, 0.0f);
    EXPECT_EQ(back.segments[0].end, 0.0f);
    EXPECT_EQ(back.segments[0].confidence, 0.0f);
    // A field outside the segments shows that the rest of the record is still readable; a text
    // that failed to parse would have come back as defaults.
    EXPECT_EQ(back.result, r.result);
}

TEST(RecordingMetadataWriter, RoundTripKeepsEveryField)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("meta.json");
    RecordingMetadata r = sample();
    r.segments[1].confidence = 0.1f; // the reader always gives a confidence
    // Unlike the values in sample(), 3.3f and 0.7f have no exact binary form. The comparison holds
    // only if enough digits are written for the reader to arrive at the same float again.
    r.segments.append({"Third", 2.0f, 3.3f, 0.7f, 1});
    // Fills the two optional strings that sample() leaves unset, so that their keys take part in
    // the round trip as well.
    r.llmResult = "Answer";
    r.languageModelName = "Local";
    ASSERT_EQ(RecordingMetadata::write(r, path), std::nullopt);
    EXPECT_EQ(RecordingMetadata::fromBytes(readAll(path)), r);
}

TEST(RecordingMetadataReader, UnreadableContentGivesDefaults)
{
    // Four ways to have no usable object: a syntax error, valid JSON that is an array, no bytes at
    // all, and the literal null. All must lead to the same defaults.
    for (const QByteArray bytes : {QByteArray("not json"), QByteArray("[1,2]"), QByteArray(""), QByteArray("null")}) {
        SCOPED_TRACE(bytes.toStdString());
        const RecordingMetadata r = RecordingMetadata::fromBytes(bytes);
        EXPECT_EQ(r.datetime, "");
        // The version is the exception among the text fields: without a stored value it falls back
        // to that of the running application instead of an empty string.
        EXPECT_EQ(r.appVersion, BundleInfo::appVersion());
        EXPECT_EQ(r.modelKey, QString(""));
        EXPECT_EQ(r.modeName, QString(""));
        // These two stay unset, while modelKey and modeName above become empty strings. Code that
        // tells "absent" from "empty" depends on that difference.
        EXPECT_EQ(r.languageModelName, std::nullopt);
        EXPECT_EQ(r.llmResult, std::nullopt);
        EXPECT_EQ(r.duration, 0);
        EXPECT_FALSE(r.translationEnabled);
        EXPECT_TRUE(r.segments.isEmpty());
        EXPECT_TRUE(r.speakers.isEmpty());
    }
}

// Pairs a JSON text with the expectations for the record read from it. The check is a function
// because each case looks at different fields.
struct FieldCase {
    const char* json;
    std::function<void(const RecordingMetadata&)> check;
};

// Fixes what the reader does with values of an unexpected type: a bad field affects that field
// alone and never rejects the record. Numbers beyond the 64-bit range are clamped, so a duration
// of 1e300 becomes the largest std::int64_t.
TEST(RecordingMetadataReader, LenientFieldTable)
{
    const std::vector<FieldCase> cases = {
        {R"({"duration":1234.9,"processingTime":-5.5})",
         [](auto& r) {
             // Fractions are cut toward zero, not rounded or floored: 1234.9 gives 1234 and -5.5
             // gives -5, where rounding down would give -6.
             EXPECT_EQ(r.duration, 1234);
             EXPECT_EQ(r.processingTime, -5);
         }},
        {R"({"duration":"1234","processingTime":true})",
         [](auto& r) {
             // Digits inside a string are not parsed and leave the default 0, but a JSON true
             // counts as the number 1.
             EXPECT_EQ(r.duration, 0);
             EXPECT_EQ(r.processingTime, 1);
         }},
        {R"({"duration":1e300})", [](auto& r) { EXPECT_EQ(r.duration, std::numeric_limits<std::int64_t>::max()); }},
        {R"({"translationEnabled":1,"realtimeEnabled":"true","systemAudioEnabled":true})",
         [](auto& r) {
             // Flags are stricter than numbers: neither 1 nor the string "true" switches one on,
             // only a JSON true.
             EXPECT_FALSE(r.translationEnabled);
             EXPECT_FALSE(r.realtimeEnabled);
             EXPECT_TRUE(r.systemAudioEnabled);
         }},
        {R"({"datetime":12})", [](auto& r) { EXPECT_EQ(r.datetime, "12"); }},
        {R"({"datetime":false})", [](auto& r) { EXPECT_EQ(r.datetime, "false"); }},
        {R"({"appVersion":"0.9","modelKey":5,"modelName":null,"languageModelName":"","llmResult":3})",
         [](auto& r) {
             // Text fields differ in how they treat other types. The datetime cases above turn 12
             // and false into text, while a numeric modelKey and a null modelName become empty,
             // and a numeric llmResult stays unset. An empty languageModelName is kept as a set
             // value.
             EXPECT_EQ(r.appVersion, "0.9");
             EXPECT_EQ(r.modelKey, QString(""));
             EXPECT_EQ(r.modelName, "");
             EXPECT_EQ(r.languageModelName, QString(""));
             EXPECT_EQ(r.llmResult, std::nullopt);
         }},
        {R"({"segments":[{"text":"a","start":1,"end":true,"speaker":1.7},"x",{"start":"2","speaker":"1","confidence":0.5}]})",
         [](auto& r) {
             // The string "x" is not an object but still yields a default segment, so the entries
             // keep their positions. In the first entry true reads as 1.0 and speaker 1.7 is cut
             // to 1; in the third the quoted start and speaker are ignored. A missing confidence
             // reads as 0.
             ASSERT_EQ(r.segments.size(), 3);
             EXPECT_EQ(r.segments[0], (Segment{"a", 1.0f, 1.0f, 0.0f, 1}));
             EXPECT_EQ(r.segments[1], (Segment{"", 0.0f, 0.0f, 0.0f, std::nullopt}));
             EXPECT_EQ(r.segments[2], (Segment{"", 0.0f, 0.0f, 0.5f, std::nullopt}));
         }},
        {R"({"segments":{"text":"a"},"speakers":[{"name":1,"number":2.9},{"name":"B"},7]})",
         [](auto& r) {
             // A single object is not taken as a list of one. For speakers, the entry 7 still
             // produces an element, a non-string name turns empty, 2.9 is cut to 2 and a missing
             // number is 0.
             EXPECT_TRUE(r.segments.isEmpty());
             ASSERT_EQ(r.speakers.size(), 3);
             EXPECT_EQ(r.speakers[0], (RecordingSpeaker{"", 2}));
             EXPECT_EQ(r.speakers[1], (RecordingSpeaker{"B", 0}));
             EXPECT_EQ(r.speakers[2], (RecordingSpeaker{"", 0}));
         }},
    };
    for (const FieldCase& c : cases) {
        SCOPED_TRACE(c.json);
        // An ASSERT inside a check returns from that lambda only, so the remaining cases still
        // run; the trace above tells which JSON text failed.
        c.check(RecordingMetadata::fromBytes(c.json));
    }
}

TEST(RecordingMetadataDates, CurrentDatetimeIsUTCWithoutZone)
{
    const QString now = RecordingMetadata::currentDatetime();
    EXPECT_TRUE(QRegularExpression("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}$").match(now).hasMatch())
        << now.toStdString();
    const QDateTime parsed = parseRecordingDatetime(now);
    ASSERT_TRUE(parsed.isValid());
    // The stamp is cut to whole seconds and the clock moves on between the two calls, hence the
    // tolerance. A local time written by mistake would be off by the zone's offset, which shows
    // wherever that is not zero.
    EXPECT_LE(std::abs(parsed.secsTo(QDateTime::currentDateTimeUtc())), 2);
    // Rejected in turn: nothing, a space in place of the T, a zone suffix, month 13, and plain
    // words. The parser accepts the writer's own form and does not guess at near misses.
    for (const char* bad : {"", "2024-07-01 14:05:09", "2024-07-01T14:05:09Z", "2024-13-01T14:05:09", "today"})
        EXPECT_FALSE(parseRecordingDatetime(bad).isValid()) << bad;
}

TEST(RecordingMetadataDefaults, DefaultRecordNamesTheDefaultModel)
{
    const RecordingMetadata r = RecordingMetadata::defaultRecord();
    // The catalogue's default voice model, as the recording window and the history name it.
    EXPECT_EQ(r.modelKey, Model::small().id);
    EXPECT_EQ(r.modelName, Model::small().name);
    EXPECT_EQ(r.languageSelected, "en");
    // Here languageModelName is set but empty, unlike a record read from unusable content, where
    // it is unset.
    EXPECT_EQ(r.languageModelName, QString(""));
    EXPECT_EQ(r.modeName, QString(""));
    EXPECT_EQ(r.llmResult, std::nullopt);
    // The value depends on the clock, so the test only asks that the date can be parsed by the
    // project's own reader.
    EXPECT_TRUE(parseRecordingDatetime(r.datetime).isValid());
}

TEST(SpeakerRewrite, ChangesOnlySpeakersAndKeepsUnknownKeys)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("meta.json");
    // The keys are deliberately not in alphabetical order, so a rewrite that sorted them would
    // fail. The unknown keys hold a nested array, a fraction and a boolean, which must come
    // through with only the layout changed.
    writeAll(path, R"({"zeta":{"deep":[1,2.5]},"result":"x","speakers":[{"name":"Old","number":0}],"future":true})");
    // The new list replaces the old one as a whole: "Old" disappears although number 0 is used
    // again. The slash in the second name shows that the rewrite escapes text like the writer
    // does.
    ASSERT_EQ(replaceSpeakersInFile(path, {{"New", 0}, {"Two/", 1}}), std::nullopt);
    EXPECT_EQ(readAll(path).toStdString(),
              "{\n"
              "  \"zeta\" : {\n"
              "    \"deep\" : [\n"
              "      1,\n"
              "      2.5\n"
              "    ]\n"
              "  },\n"
              "  \"result\" : \"x\",\n"
              "  \"speakers\" : [\n"
              "    {\n"
              "      \"name\" : \"New\",\n"
              "      \"number\" : 0\n"
              "    },\n"
              "    {\n"
              "      \"name\" : \"Two\\/\",\n"
              "      \"number\" : 1\n"
              "    }\n"
              "  ],\n"
              "  \"future\" : true\n"
              "}");
}

TEST(SpeakerRewrite, RefusesFilesThatAreNotObjects)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("meta.json");
    // The first text is valid JSON and even has a speakers key, but inside an array; the second
    // does not parse. Both must give an error and leave the bytes exactly as they were.
    for (const QByteArray bytes : {QByteArray("[{\"speakers\":[]}]"), QByteArray("{broken")}) {
        writeAll(path, bytes);
        EXPECT_NE(replaceSpeakersInFile(path, {{"A", 0}}), std::nullopt);
        EXPECT_EQ(readAll(path), bytes);
    }
    // A missing file is an error too, and the attempt must not create one.
    EXPECT_NE(replaceSpeakersInFile(dir.filePath("missing.json"), {{"A", 0}}), std::nullopt);
    EXPECT_FALSE(QFile::exists(dir.filePath("missing.json")));
}

TEST(SpeakersFromNames, OneSpeakerPerEntry)
{
    EXPECT_TRUE(speakersFromNames({}).isEmpty());
    // The numbers are given out of order, and the result is checked by membership, which leaves
    // the order of the speakers open.
    const auto speakers = speakersFromNames({{1, "B"}, {0, "A"}});
    ASSERT_EQ(speakers.size(), 2);
    EXPECT_TRUE(speakers.contains(RecordingSpeaker{"A", 0}));
    EXPECT_TRUE(speakers.contains(RecordingSpeaker{"B", 1}));
}

// On a full disk the write fails with the cause and the meta.json already there stays
// whole; a new one is not made, not even empty.
TEST(RecordingMetadataWriter, AFullDiskFailsTheWriteAndKeepsTheOldFile)
{
    testsupport::SmallDisk disk(256 * 1024);
    // Lacking the ability to mount skips the test; a mount that should work but fails is an error,
    // so a broken setup is not mistaken for a skip.
    if (!disk.mayMount())
        GTEST_SKIP() << "a tmpfs cannot be mounted here: " << disk.error().toStdString();
    ASSERT_TRUE(disk.isMounted()) << disk.error().toStdString();
    RecordingMetadata record;
    record.result = QStringLiteral("kept");
    const QString existing = disk.filePath("meta.json");
    // The result is the optional error, so false means the write succeeded. This first file has to
    // be written while there is still room.
    ASSERT_FALSE(RecordingMetadata::write(record, existing));
    QFile before(existing);
    ASSERT_TRUE(before.open(QIODevice::ReadOnly));
    const QByteArray old = before.readAll();
    before.close();
    // From here on the disk is full. The old bytes were read beforehand, as the reference for the
    // comparison at the end.
    ASSERT_TRUE(disk.fill(0));

    record.result = QString(3000, QLatin1Char('x'));
    // Covers both overwriting a file and creating one, since each could leave a different trace
    // behind: a cut-off old file or an empty new one.
    for (const QString& path : {existing, disk.filePath("new.json")}) {
        SCOPED_TRACE(path.toStdString());
        const auto error = RecordingMetadata::write(record, path);
        ASSERT_TRUE(error) << "a write that did not reach the disk was reported as done";
        EXPECT_TRUE(error->message.endsWith("No space left on device")) << error->message.toStdString();
    }
    QFile after(existing);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), old);
    EXPECT_FALSE(QFileInfo::exists(disk.filePath("new.json")));
    // Listing the folder also catches a leftover temporary file under another visible name. The
    // names come back sorted, so the expected order is fixed; "filler" is the file that takes up
    // the space.
    EXPECT_EQ(QDir(disk.path()).entryList(QDir::Files), (QStringList{"filler", "meta.json"}));
}
