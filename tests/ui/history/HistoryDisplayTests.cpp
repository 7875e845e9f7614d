// The history window's rules as tables: display modes, the sidebar page, the shown
// text, the details rows, the waveform's numbers and the list search.
#include "history/RecordingFilterModel.h"
#include "ui/history/HistoryDisplay.h"
#include "ui/history/WaveformModel.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QtEndian>
#include <gtest/gtest.h>

namespace {

using Mode = DisplayMode;

// Without a speaker the segment is unlabelled, which differs from speaker 0, a valid label.
Segment seg(const QString& text, float start, float end, std::optional<std::int64_t> speaker = std::nullopt)
{
    Segment s;
    s.text = text;
    s.start = start;
    s.end = end;
    s.speaker = speaker;
    return s;
}

// A 16-bit mono WAV with a 44-byte header holding the samples.
void writeWav(const QString& path, const std::vector<std::int16_t>& samples)
{
    // The header bytes are all zero, so these tests rely on the samples being taken from byte 44
    // on without help from header fields.
    QByteArray bytes(44, '\0');
    for (std::int16_t s : samples) {
        // WAV samples are little-endian; converting first keeps the file the same on a big-endian
        // host.
        const auto le = qToLittleEndian(s);
        bytes.append(reinterpret_cast<const char*>(&le), 2);
    }
    QFile f(path);
    // On failure this leaves only the helper; the calling test goes on and fails at its own
    // checks.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

// Covers the nine combinations of language-model result and segments. A non-empty AI text wins the
// initial mode, then labelled segments, then the voice text.
TEST(HistoryDisplay, ModesOptionsSidebarAndSwitchOverResultsAndSegments)
{
    // Absent is an unset optional, Empty a set one holding an empty string. The table expects the
    // same display for both.
    enum class Llm { Absent, Empty, Text };
    enum class Segs { None, Unlabelled, Labelled };
    struct Case {
        Llm llm;
        Segs segs;
        Mode mode;
        QList<Mode> options;
        bool switchDisabled;
        bool sidebarToDetail; // handleRecordingSelected turns the sidebar to details
        bool speakersPage; // the sidebar can show the speakers page
    };
    // Unlabelled segments still add the Speakers mode to the options but do not open the speakers
    // page, which needs a label. The switch is disabled exactly in the rows with a single option.
    const QList<Case> cases{
        {Llm::Absent, Segs::None, Mode::Voice, {Mode::Voice}, true, true, false},
        {Llm::Absent, Segs::Unlabelled, Mode::Voice, {Mode::Voice, Mode::Speakers}, false, true, false},
        {Llm::Absent, Segs::Labelled, Mode::Speakers, {Mode::Voice, Mode::Speakers}, false, false, true},
        {Llm::Empty, Segs::None, Mode::Voice, {Mode::Voice}, true, true, false},
        {Llm::Empty, Segs::Unlabelled, Mode::Voice, {Mode::Voice, Mode::Speakers}, false, true, false},
        {Llm::Empty, Segs::Labelled, Mode::Speakers, {Mode::Voice, Mode::Speakers}, false, false, true},
        {Llm::Text, Segs::None, Mode::Ai, {Mode::Voice, Mode::Ai}, false, false, false},
        {Llm::Text, Segs::Unlabelled, Mode::Ai, {Mode::Voice, Mode::Speakers, Mode::Ai}, false, false, false},
        {Llm::Text, Segs::Labelled, Mode::Ai, {Mode::Voice, Mode::Speakers, Mode::Ai}, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "llm " << int(c.llm) << " segments " << int(c.segs));
        RecordingMetadata m;
        m.result = "voice text";
        // Assigning an empty string sets the optional, which keeps this case apart from the absent
        // one.
        if (c.llm == Llm::Empty)
            m.llmResult = QString();
        if (c.llm == Llm::Text)
            m.llmResult = "ai text";
        if (c.segs != Segs::None)
            m.segments = {seg("Hi.", 0, 1, c.segs == Segs::Labelled ? std::optional<std::int64_t>(1) : std::nullopt)};

        EXPECT_EQ(HistoryDisplay::initialMode(m), c.mode);
        EXPECT_EQ(HistoryDisplay::modeOptions(m), c.options);
        EXPECT_EQ(HistoryDisplay::switchDisabled(m), c.switchDisabled);
        // The sidebar turns to the details when the recording opens in voice mode, so the column
        // is compared with the initial mode instead of a call of its own.
        EXPECT_EQ(HistoryDisplay::initialMode(m) == Mode::Voice, c.sidebarToDetail);
        EXPECT_EQ(HistoryDisplay::sidebarShowsSpeakers(SidebarState::Speakers, m), c.speakersPage);
        EXPECT_FALSE(HistoryDisplay::sidebarShowsSpeakers(SidebarState::Detail, m));
        // The AI mode shows an empty text when there is no AI result; it does not fall back to the
        // voice text.
        EXPECT_EQ(HistoryDisplay::displayedText(Mode::Ai, m, {}), c.llm == Llm::Text ? "ai text" : "");
        EXPECT_EQ(HistoryDisplay::displayedText(Mode::Voice, m, {}), "voice text");
    }
}

TEST(HistoryDisplay, SpeakersTextNamesSavedSpeakersAndLeavesUnlabelledOut)
{
    // Speaker 0 talks twice with others in between, so two separate Ann groups are expected, not
    // one merged group.
    const QList<Segment> segments{seg("Hello there.", 0, 1, 0), seg("Aside.", 1, 2), seg("Hi.", 2, 3, 2),
                                  seg("Bye.", 3, 4, 0)};
    // Two names are saved for speaker 0 and the first one wins. Speaker 2 has no saved name and is
    // shown by number, and the entry for 7 matches no segment.
    const QList<RecordingSpeaker> saved{{"Ann", 0}, {"Other", 0}, {"Nobody", 7}};
    const QString text = HistoryDisplay::speakersText(groupSegments(segments), saved);
    // Every group shown ends with a blank line, the last one included, and the unlabelled aside
    // leaves no trace.
    EXPECT_EQ(text, "Ann: Hello there.\n\nSpeaker 2: Hi.\n\nAnn: Bye.\n\n");
    // Only unlabelled groups: nothing to copy.
    EXPECT_EQ(HistoryDisplay::speakersText(groupSegments({seg("a", 0, 1)}), saved), "");
}

TEST(HistoryDisplay, SegmentIsActiveOnBothBoundsWhereGroupsMeet)
{
    struct Case {
        double time;
        bool first; // [0, 2.5]
        bool second; // [2.5, 4.1]
    };
    // The bounds are floats and the time is a double. As a double, 4.1 is slightly greater than
    // 4.1f, so a plain comparison would miss the end bound; narrowed to float, 4.1 and 4.1000001
    // both equal 4.1f and count as inside. At 2.5 both groups are active because both bounds are
    // inclusive.
    for (const Case& c : QList<Case>{{0.0, true, false},
                                     {2.4, true, false},
                                     {2.5, true, true},
                                     {4.1, false, true},
                                     {4.1000001, false, true},
                                     {4.2, false, false}}) {
        SCOPED_TRACE(c.time);
        EXPECT_EQ(HistoryDisplay::isSegmentActive(c.time, 0.0f, 2.5f), c.first);
        EXPECT_EQ(HistoryDisplay::isSegmentActive(c.time, 2.5f, 4.1f), c.second);
    }
}

// Fractions are cut, not rounded: 59.9 s shows 59, and 185700 ms is 185 s, or 3:05. Hours are
// dropped, so 3723000 ms, which is 1:02:03, reads 02:03.
TEST(HistoryDisplay, ClockLabels)
{
    EXPECT_EQ(HistoryDisplay::positionLabel(59.9), "00:59");
    EXPECT_EQ(formatClock(185700), "03:05");
    EXPECT_EQ(formatClock(3723000), "02:03");
}

// The first record has no language-model result, so it gets no prompt row; later changes to the
// same record add and remove single rows.
TEST(HistoryDisplay, DetailRowsFollowWhatTheRecordOwns)
{
    auto labels = [](const QList<HistoryDisplay::DetailRow>& rows) {
        QStringList out;
        for (const auto& r : rows)
            out << r.section + "/" + r.label;
        return out;
    };
    // Stands in for the language lookup and makes it visible in the value that the code went
    // through it.
    auto name = [](const QString& code) { return "name of " + code; };

    Recording r;
    r.durationString = "12s";
    r.metadata.modelName = "Small";
    r.metadata.languageSelected = "de";
    r.metadata.languageModelName = QString(); // present and empty
    r.metadata.modeName = "Notes";
    r.metadata.translationEnabled = true;
    const auto rows = HistoryDisplay::detailRows(r, name);
    // The order is part of the check, and the indexes used below depend on it: 5 is the language
    // model, 6 the language, 7 the translation flag, 8 the realtime flag.
    EXPECT_EQ(
        labels(rows),
        (QStringList{"Recording/Duration", "Recording/Processing time", "Recording/Taken at", "Configuration/Mode",
                     "Configuration/Voice Model", "Configuration/Language Model", "Configuration/Language",
                     "Configuration/English Translation Enabled", "Configuration/Realtime Enabled",
                     "Configuration/Separate Speakers Enabled", "Configuration/System Audio Enabled",
                     "Configuration/App Context Enabled", "Configuration/App version"}));
    // A name that is set but empty still gets its row, with an empty value; only an unset one
    // removes the row.
    EXPECT_EQ(rows[5].value, "");
    EXPECT_EQ(rows[6].value, "name of de");
    EXPECT_EQ(rows[7].value, "Yes");
    EXPECT_EQ(rows[8].value, "No");

    // No key: no row; an empty mode: no mode row; a language-model result: the prompt,
    // even an empty one; an empty result: no prompt.
    r.metadata.languageModelName.reset();
    r.metadata.modeName = QString();
    r.metadata.llmResult = "answer";
    const auto withPrompt = HistoryDisplay::detailRows(r, name);
    EXPECT_FALSE(labels(withPrompt).contains("Configuration/Language Model"));
    EXPECT_FALSE(labels(withPrompt).contains("Configuration/Mode"));
    // The prompt row has a section but no label, hence nothing after the slash.
    EXPECT_EQ(labels(withPrompt).last(), "Prompt/");
    EXPECT_EQ(withPrompt.last().value, "");
    r.metadata.llmResult = QString();
    EXPECT_NE(labels(HistoryDisplay::detailRows(r, name)).last(), "Prompt/");
}

// Up to 650 points a bar takes 5 points, above that 4, and the remainder is cut: 650 / 5 = 130,
// while 651 / 4 = 162.75 gives 162. The count therefore jumps by 32 at that width.
TEST(Waveform, BarCountForWidths)
{
    struct Case {
        double width;
        int bars;
    };
    for (const Case& c :
         QList<Case>{{0, 0}, {4, 0}, {4.99, 0}, {5, 1}, {550, 110}, {650, 130}, {651, 162}, {1000, 250}}) {
        SCOPED_TRACE(c.width);
        EXPECT_EQ(Waveform::segmentCount(c.width), c.bars);
    }
}

TEST(Waveform, HeightsOfSilenceShortFilesAndPeaks)
{
    testsupport::TempFolder dir;
    const QString silent = dir.filePath("silent.wav");
    writeWav(silent, std::vector<std::int16_t>(1000, 0));
    // A wholly silent file gives height 0 in each bar, unlike silence next to a peak, which gives
    // 2 in the check further down.
    EXPECT_EQ(Waveform::loadWaveHeights(silent, 10), QList<int>(10, 0));

    // Fewer samples than bars: every run is empty (level -1), the peak is -1, so every
    // bar is at full height.
    const QString shortFile = dir.filePath("short.wav");
    writeWav(shortFile, {100, 200, 300});
    EXPECT_EQ(Waveform::loadWaveHeights(shortFile, 10), QList<int>(10, 50));

    // The peak gives 50, silence 2, half the peak 26; a negative level is drawn as 0.
    EXPECT_EQ(Waveform::heights({1.0f, 0.0f, 0.5f, -0.2f}), (QList<int>{50, 2, 26, 0}));
    EXPECT_TRUE(Waveform::heights({}).isEmpty());

    // A missing file: one log line, no bars; no bars asked for: nothing read, no line.
    testsupport::LogCapture log(QtCriticalMsg);
    EXPECT_TRUE(Waveform::loadWaveHeights(dir.filePath("missing.wav"), 10).isEmpty());
    ASSERT_EQ(log.lines.size(), 1);
    EXPECT_TRUE(log.lines[0].startsWith("Error reading the audio file: "));
    EXPECT_TRUE(Waveform::loadWaveHeights(dir.filePath("missing.wav"), 0).isEmpty());
    // Still one line, so the second call, with zero bars, did not try to open the file.
    EXPECT_EQ(log.lines.size(), 1);
}

TEST(Waveform, PositionClickAndNearBarsOfA91SecondRecording)
{
    // Only whole seconds count: 90900 ms becomes 90 s, spread over 110 bars.
    const double sps = Waveform::secondsPerSegment(90900, 110);
    EXPECT_DOUBLE_EQ(sps, 90.0 / 110.0);
    EXPECT_DOUBLE_EQ(55 * sps, 45.0);

    const std::int64_t current = Waveform::currentSegment(45.2, sps);
    EXPECT_EQ(current, 55);
    // The current bar is full, and the three on either side fade towards the base. With a base of
    // 10, distance 1 gives 10 + 3 * 5 = 25 at opacity 0.75, distance 3 gives 15 at 0.25, and from
    // distance 4 on the bar keeps its own height.
    for (int i = 50; i <= 60; ++i) {
        SCOPED_TRACE(i);
        const Waveform::Bar b = Waveform::bar(i, 10, current, std::nullopt);
        const int d = std::abs(i - 55);
        if (d == 0)
            EXPECT_EQ(b, (Waveform::Bar{50, 1.0, false}));
        else if (d <= 3)
            EXPECT_EQ(b, (Waveform::Bar{10 + (4 - d) * 5, (4 - d) * 0.25, false}));
        else
            EXPECT_EQ(b, (Waveform::Bar{10, 0.25, false}));
    }

    // Past the last whole second: bar 110 is current, beyond the last bar.
    const std::int64_t late = Waveform::currentSegment(90.5, sps);
    EXPECT_EQ(late, 110);
    // One bar from the current one, 40 + 15 would be 55, more than the full height.
    EXPECT_EQ(Waveform::bar(109, 40, late, std::nullopt), (Waveform::Bar{50, 0.75, false})); // capped at 50
    EXPECT_EQ(Waveform::bar(108, 10, late, std::nullopt), (Waveform::Bar{20, 0.5, false}));
    EXPECT_EQ(Waveform::bar(107, 10, late, std::nullopt), (Waveform::Bar{15, 0.25, false}));
    EXPECT_EQ(Waveform::bar(106, 10, late, std::nullopt), (Waveform::Bar{10, 0.25, false}));

    // A hovered bar is orange at full height, ahead of everything else.
    EXPECT_EQ(Waveform::bar(3, 10, 3, 3), (Waveform::Bar{50, 1.0, true}));
    // Under a second: every click seeks to 0 and bar 0 is current.
    EXPECT_EQ(Waveform::secondsPerSegment(900, 110), 0.0);
    // Zero seconds per bar must be caught before the division by it.
    EXPECT_EQ(Waveform::currentSegment(0.7, 0.0), 0);
    // No bars: not a number or infinite, current 0.
    EXPECT_EQ(Waveform::currentSegment(3, Waveform::secondsPerSegment(0, 0)), 0);
    // 5 / 0 is infinite and 0 / 0 is not a number; converting the latter to an integer is
    // undefined in C++, so the position has to be settled as 0 beforehand.
    EXPECT_EQ(Waveform::currentSegment(3, Waveform::secondsPerSegment(5000, 0)), 0);
}

// One model goes through loading, seeking, hovering, playback and resizing in turn, so the later
// checks build on the width and recording set earlier.
TEST(Waveform, ModelHoverSeekAndDelayedReload)
{
    testsupport::TempFolder dir;
    const QString wav = dir.filePath("a.wav");
    // A sawtooth with a peak of 99 * 300 = 29700, which still fits into 16 bits.
    std::vector<std::int16_t> samples(16000);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = std::int16_t((i % 100) * 300);
    writeWav(wav, samples);

    WaveformModel model;
    model.setRecording(wav, 90900);
    // Read on the pool: a reload asked for and overtaken by another gives only the last.
    model.setAvailableWidth(1000);
    // This reload would give 1000 / 4 = 250 bars. If its result arrived late and were accepted,
    // the count below would not be 110.
    model.reload(wav);
    model.setAvailableWidth(550);
    model.reload(wav);
    ASSERT_TRUE(testsupport::waitFor([&] { return !model.isLoading(); }));
    EXPECT_EQ(model.count(), 110); // 550 points

    QList<double> seeks;
    QObject::connect(&model, &WaveformModel::seekRequested, [&](double s) { seeks << s; });
    // Bar 55 stands for 55 * 90 / 110 = 45 s.
    model.click(55);
    ASSERT_EQ(seeks.size(), 1);
    EXPECT_DOUBLE_EQ(seeks[0], 45.0);

    // Entering 8 before leaving 7 keeps 8 hovered, and so does the other order.
    model.enter(7);
    model.enter(8);
    // Leaving a bar that is no longer the hovered one must be ignored, as the enter event of the
    // next bar can come first.
    model.leave(7);
    EXPECT_EQ(model.hoverIndex(), 8);
    model.leave(8);
    model.enter(9);
    EXPECT_EQ(model.hoverIndex(), 9);
    EXPECT_EQ(model.data(model.index(9), WaveformModel::HoveredRole), true);
    EXPECT_EQ(model.data(model.index(9), WaveformModel::HeightRole), 50);

    model.setPlaybackTime(45.2);
    EXPECT_EQ(model.data(model.index(55), WaveformModel::CurrentRole), true);
    // Bar 57 is two away from the current bar 55, so its opacity is (4 - 2) * 0.25.
    EXPECT_DOUBLE_EQ(model.data(model.index(57), WaveformModel::OpacityRole).toDouble(), 0.5);

    // A run of width changes reloads once, with the last width, 0.1 s after it.
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    // The pauses of 30 ms are shorter than the 0.1 s delay, so each new width starts the wait
    // again and no reload has happened when the loop ends.
    for (double w : {600.0, 700.0, 800.0, 1000.0}) {
        model.setAvailableWidth(w);
        testsupport::spin(std::chrono::milliseconds(30));
    }
    EXPECT_EQ(resets.count(), 0);
    ASSERT_TRUE(testsupport::waitFor([&] { return resets.count() == 1; }, std::chrono::seconds(2)));
    // Waits longer than the delay once more, to show that the earlier widths left no reload
    // behind.
    testsupport::spin(std::chrono::milliseconds(200));
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(model.count(), 250);

    // Too narrow for one bar: no bars and no reading.
    testsupport::LogCapture log(QtCriticalMsg);
    // The missing file works as a probe: any attempt to read it would leave a line in the log.
    model.setRecording(dir.filePath("missing.wav"), 1000);
    model.setAvailableWidth(4);
    // The reset still comes, since the old 250 bars have to be removed even though nothing is
    // read.
    ASSERT_TRUE(testsupport::waitFor([&] { return resets.count() == 2; }, std::chrono::seconds(2)));
    EXPECT_EQ(model.count(), 0);
    EXPECT_TRUE(log.lines.isEmpty());
}

TEST(HistorySearch, CasesOfTheListSearch)
{
    struct Case {
        const char* name;
        QString result;
        QString search;
        bool found;
    };
    // The same word in two encodings: one code point for the accented letter, or a plain e
    // followed by a combining accent. They differ as strings, so both sides must be normalized
    // before they are compared.
    const QString precomposed = QString::fromUtf8("caf\u00e9");
    const QString combining = QString::fromUtf8("cafe\u0301");
    // The search text is used as typed: a leading space has to occur in the result as well. Only
    // an empty search matches everything, including an empty result.
    const QList<Case> cases{
        {"empty search matches all", "anything", "", true},
        {"empty search matches an empty result", "", "", true},
        {"a space finds a result with a space", "two words", " ", true},
        {"a space does not find one without", "oneword", " ", false},
        {"capitals find small letters", "the meeting notes", "MEETING", true},
        {"nothing is trimmed", "meeting", " meeting", false},
        {"precomposed finds combining", combining + " au lait", precomposed, true},
        {"combining finds precomposed", "un " + precomposed, combining, true},
        {"full lower-casing", QString::fromUtf8("stra\u00dfe"), QString::fromUtf8("STRA\u00dfE"), true},
        {"other words are not found", "hello", "bye", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(recordingMatchesSearch(c.result, c.search), c.found);
    }
}
