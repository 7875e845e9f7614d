// Playback of a spoken WAV through Qt Multimedia into the test session's PulseAudio
// null sink.
#include "platform/audioplayer/QtAudioPlayer.h"
#include "ui/history/HistoryPlayback.h"

#include "support/TestSupport.h"

#include <QMediaDevices>
#include <QElapsedTimer>
#include <QAudioDevice>
#include <gtest/gtest.h>

using testsupport::waitFor;

namespace {

// Plays files through the real audio backend and watches the position, the active state and the
// error text that HistoryPlayback reports. Time really passes here, so the checks use bounds with
// slack, and both tests stop early if there is no output device.
bool haveAudioOutput()
{
    return !QMediaDevices::audioOutputs().isEmpty();
}

} // namespace

TEST(RealPlayback, PositionAdvancesWithTheTicksAndPlayFromStartsThere)
{
    ASSERT_TRUE(haveAudioOutput()) << "no audio output: run under scripts/headless-session";
    const QString speech = testsupport::testDataPath("speech_one_voice.wav"); // 6.1 s
    HistoryPlayback playback;
    playback.setAudioPath(speech);

    playback.startPlayback(2.0f);
    ASSERT_TRUE(playback.hasPlayer()) << playback.playerError().toStdString();
    EXPECT_TRUE(playback.playbackActive());
    // The first ticks: the start position was applied once the media had loaded.
    ASSERT_TRUE(waitFor([&] { return playback.playbackTime() > 0; }, std::chrono::seconds(5)));
    const double first = playback.playbackTime();
    // Started at 2.0 s, so the first position seen must be near that and not near 0.
    EXPECT_GE(first, 1.9);
    EXPECT_LT(first, 3.2);
    QList<double> seen{first};
    QElapsedTimer clock;
    clock.start();
    // Polls every 50 ms and keeps only changed positions. At four ticks a second, 1.2 s gives
    // about four or five, of which three are required.
    while (clock.elapsed() < 1200) {
        testsupport::spin(std::chrono::milliseconds(50));
        if (playback.playbackTime() != seen.last())
            seen << playback.playbackTime();
    }
    EXPECT_GE(seen.size(), 3) << "the ticks copy the position four times a second";
    EXPECT_GT(seen.last(), first + 0.6);
    EXPECT_TRUE(playback.playbackActive());

    playback.pausePlayback();
    const double paused = playback.playbackTime();
    // Longer than two ticks, so a player that had gone on playing would show.
    testsupport::spin(std::chrono::milliseconds(600));
    EXPECT_NEAR(playback.playbackTime(), paused, 0.3);
    EXPECT_FALSE(playback.playbackActive());

    // Played to the end, the player stops by itself and the tick says so.
    playback.startPlayback(5.5f);
    // From 5.5 s only about 0.6 s of the file is left.
    EXPECT_TRUE(waitFor([&] { return !playback.playbackActive(); }, std::chrono::seconds(5)));
    EXPECT_GT(playback.playbackTime(), 5.5);
}

TEST(RealPlayback, AFileThatIsNotAudioReportsAnError)
{
    ASSERT_TRUE(haveAudioOutput()) << "no audio output: run under scripts/headless-session";
    testsupport::TempFolder dir;
    const QString path = dir.filePath("output.wav");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("this is not a sound file at all, just some text that goes on for a while");
    f.close();
    HistoryPlayback playback;
    playback.setAudioPath(path);
    playback.startPlayback(0);
    // The error may come after startPlayback has returned, once the media has been read, so it is
    // waited for.
    EXPECT_TRUE(waitFor([&] { return !playback.playerError().isEmpty(); }, std::chrono::seconds(5)));
    EXPECT_FALSE(playback.playbackActive());
}
