// The detail view's playback session over the fake player, driven tick by tick, and
// the view model's reactions to selections.
#include "core/Notifications.h"
#include "history/HistoryManager.h"
#include "platform/audioplayer/FakeAudioPlayer.h"
#include "settings/AppFolders.h"
#include "ui/history/HistoryDisplay.h"
#include "ui/history/HistoryListViewModel.h"
#include "ui/history/HistoryPlayback.h"
#include "ui/history/HistoryViewModel.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

// Players come from the fake factory, which records their calls in shared, and the tick timer is
// off. A test therefore plays by hand: player()->advance() moves the fake player's time, and
// playback.tick() then copies its position into playbackTime().
class PlaybackTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        wav = dir.filePath("output.wav");
        QFile f(wav);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The content is silence. What counts is that the file exists, because a start on a
        // missing path creates no player at all.
        f.write(QByteArray(44 + 3200, '\0'));
        f.close();
        playback.setPlayerFactory(FakeAudioPlayer::factory(shared));
        playback.setTickTimerEnabled(false);
        playback.setAudioPath(wav);
    }
    // Read this again after each start instead of keeping the pointer: a start makes a new player,
    // and a kept pointer would still name the old one.
    FakeAudioPlayer* player() const { return shared->last; }

    // Members are destroyed in reverse order, so the playback session goes first and the folder
    // holding output.wav outlives it.
    testsupport::TempFolder dir;
    QString wav;
    std::shared_ptr<FakeAudioPlayer::Shared> shared = std::make_shared<FakeAudioPlayer::Shared>();
    HistoryPlayback playback;
};

} // namespace

// A seek without a player is stored as the position, and the next toggle uses it as its start.
// After the start the position comes from the player again: 12.5 plus 1.0 advanced reads 13.5 once
// a tick has run.
TEST_F(PlaybackTest, PlayWithoutAPlayerStartsThereAtOnce)
{
    playback.seekPlayback(12.5);
    EXPECT_EQ(playback.playbackTime(), 12.5); // no player: the position moves at once
    EXPECT_EQ(shared->created, 0);

    playback.togglePlayback();
    EXPECT_EQ(shared->created, 1);
    // The order matters: the start position is applied as a seek after play, not passed to open.
    EXPECT_EQ(shared->calls, (QStringList{"open " + wav, "play", "seek 12.5"}));
    EXPECT_TRUE(playback.playbackActive());
    EXPECT_TRUE(playback.tickScheduled());

    player()->advance(1.0);
    playback.tick();
    EXPECT_DOUBLE_EQ(playback.playbackTime(), 13.5);
    EXPECT_TRUE(playback.playbackActive());
}

TEST_F(PlaybackTest, PauseThenPlayWithinATickStartsAtTheLastTick)
{
    playback.startPlayback(0);
    player()->advance(2.0);
    playback.tick(); // 2.0 copied
    player()->advance(0.2);
    playback.pausePlayback();
    EXPECT_FALSE(playback.playbackActive());
    EXPECT_TRUE(playback.hasPlayer()); // paused, not dropped
    EXPECT_DOUBLE_EQ(playback.playbackTime(), 2.0);

    playback.togglePlayback();
    EXPECT_EQ(shared->created, 2); // every start makes a new player
    // Looks at the two newest calls because the list still holds those of the first player.
    EXPECT_EQ(shared->calls.mid(shared->calls.size() - 2), (QStringList{"play", "seek 2"}));
    EXPECT_TRUE(playback.playbackActive());
}

// With a player present a seek goes to the player and leaves playbackTime() alone. It still reads
// the initial 0.0 here, not even the start position 1, because no tick has run since the start.
TEST_F(PlaybackTest, SeekWhilePlayingMovesThePlayerAndTheLabelFollowsAtTheTick)
{
    playback.startPlayback(1);
    playback.seekPlayback(30);
    EXPECT_DOUBLE_EQ(playback.playbackTime(), 0.0); // left to the next tick
    playback.tick();
    EXPECT_DOUBLE_EQ(playback.playbackTime(), 30.0);
}

TEST_F(PlaybackTest, EndOfFileStopsByItself)
{
    playback.startPlayback(0);
    player()->setDuration(3);
    // Runs past the end on purpose: 5 seconds into a 3 second recording must leave the position at
    // 3.0, not 5.0.
    player()->advance(5);
    playback.tick();
    EXPECT_FALSE(playback.playbackActive());
    EXPECT_DOUBLE_EQ(playback.playbackTime(), 3.0);
}

// Changing the path while playing stops and drops the player and resets the position from 4.0 to
// 0.0. Setting the path it already has is no change, so a position of 2.0 survives. The new file
// is not written, since nothing starts it here.
TEST_F(PlaybackTest, AnotherRecordingStopsAndStartsAtItsBeginning)
{
    playback.startPlayback(4);
    playback.tick();
    ASSERT_DOUBLE_EQ(playback.playbackTime(), 4.0);
    playback.setAudioPath(dir.filePath("other.wav"));
    EXPECT_FALSE(playback.playbackActive());
    EXPECT_FALSE(playback.hasPlayer());
    EXPECT_EQ(shared->calls.last(), "stop");
    // The label and the waveform show the new recording's start, not the old position.
    EXPECT_DOUBLE_EQ(playback.playbackTime(), 0.0);
    playback.tick(); // a tick without a player changes nothing
    EXPECT_DOUBLE_EQ(playback.playbackTime(), 0.0);
    EXPECT_EQ(HistoryDisplay::positionLabel(playback.playbackTime()), "00:00");
    // The same recording again keeps a position set meanwhile.
    playback.seekPlayback(2.0);
    playback.setAudioPath(dir.filePath("other.wav"));
    EXPECT_DOUBLE_EQ(playback.playbackTime(), 2.0);
}

// Walks through three failures at different moments: no file, so no player is made; a player that
// refuses to open; and a player that fails after the start had succeeded. Each must end with
// playbackActive() false and an error text to show.
TEST_F(PlaybackTest, MissingOrUnplayableFileShowsAnErrorAndNeverLooksPlaying)
{
    // Must exist before the start, or the warning would be logged with nobody collecting it.
    testsupport::LogCapture log(QtWarningMsg);
    const QString missing = dir.filePath("missing.wav");
    playback.setAudioPath(missing);
    playback.startPlayback(0);
    EXPECT_FALSE(playback.playbackActive());
    EXPECT_EQ(shared->created, 0);
    EXPECT_FALSE(playback.playerError().isEmpty());
    ASSERT_FALSE(log.lines.isEmpty());
    // The warning names the file as a file URL, not as a plain path, so the expected text is built
    // the same way.
    EXPECT_EQ(log.lines[0], "Unable to find recording file at " + QUrl::fromLocalFile(missing).toString() + ".");

    // Present but refused by the player.
    playback.setAudioPath(wav);
    EXPECT_TRUE(playback.playerError().isEmpty()); // a new recording clears it
    // Set on the shared state because the player that has to refuse does not exist until
    // startPlayback() asks the factory for it.
    shared->openFails = true;
    playback.startPlayback(0);
    EXPECT_FALSE(playback.playbackActive());
    EXPECT_FALSE(playback.hasPlayer());
    EXPECT_FALSE(playback.playerError().isEmpty());

    // Fails while loading: the player goes, the bar says so.
    shared->openFails = false;
    playback.startPlayback(0);
    ASSERT_TRUE(playback.playbackActive());
    // Here the session already counts as playing, so the failure has to undo that state and not
    // merely prevent it.
    player()->fail("decoder error");
    EXPECT_FALSE(playback.playbackActive());
    EXPECT_FALSE(playback.hasPlayer());
    EXPECT_FALSE(playback.playerError().isEmpty());
    testsupport::spin(std::chrono::milliseconds(10)); // the failed player is deleted later
    // A start that works clears the error as well, so an old message does not stay beside a
    // running player.
    playback.startPlayback(0);
    EXPECT_TRUE(playback.playerError().isEmpty());
}

namespace {

// Works on real files: add() writes recordings to disk, a HistoryManager loads them, and the view
// models react to its selection. Recordings must be added before the manager loads, and results
// arrive later, so the tests wait for them.
class ViewModelTest : public ::testing::Test {
protected:
    // The paging test calls this again for each of its cases, so it has to replace an earlier
    // folder and not rely on being run once.
    void SetUp() override
    {
        testsupport::resetUserDefaults();
        folder = std::make_unique<testsupport::TempFolder>(true);
    }

    // Writes one recording folder and returns its path. The name decides the place in the list:
    // the higher number comes first, so 1700000003 is row 0 ahead of 1700000002.
    QString add(const QString& name, const QByteArray& meta)
    {
        const QString path = QDir(appSubfolderPath("recordings")).filePath(name);
        QDir().mkpath(path);
        QFile f(QDir(path).filePath("meta.json"));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(meta);
        return path;
    }
    // Waits until the selected recording is loaded and has this result. The result serves as its
    // identity, so give recordings different results where it matters which one is selected; with
    // equal results this proves merely that one of them is.
    bool selected(HistoryManager& m, const QString& result)
    {
        return testsupport::waitFor(
            [&] { return m.selectedRecording() && m.selectedRecording()->metadata.result == result; });
    }

    std::unique_ptr<testsupport::TempFolder> folder;
};

} // namespace

TEST_F(ViewModelTest, SelectionsSetTheModeOptionsAndSidebarPage)
{
    // Three recordings for three modes: a filled llmResult gives Ai, segments with speakers give
    // Speakers, and an empty llmResult counts as none and leaves Voice.
    add("1700000003", R"({"result":"ai","llmResult":"answer","duration":5000})");
    add("1700000002",
        R"({"result":"speakers","segments":[{"text":"Hi.","start":0,"end":1,"speaker":1},)"
        R"({"text":"Yo.","start":1,"end":2,"speaker":0}],"speakers":[{"name":"Bo","number":1}]})");
    add("1700000001", R"({"result":"plain","llmResult":""})");

    HistoryManager manager;
    HistoryViewModel vm;
    vm.setHistoryManager(&manager);
    QStringList copied;
    vm.setClipboardWriter([&](const QString& t) { copied << t; });
    QStringList revealed;
    vm.setFolderRevealer([&](const QString& p) { revealed << p; });

    // Loading selects the first row by itself, which is why "ai" is awaited without a call to
    // select().
    manager.loadFirstPage();
    ASSERT_TRUE(selected(manager, "ai"));
    EXPECT_EQ(vm.displayMode(), DisplayMode::Ai);
    EXPECT_EQ(vm.displayModeSwitchOptions()->modes(), (QList<DisplayMode>{DisplayMode::Voice, DisplayMode::Ai}));
    EXPECT_EQ(vm.detailSidebarState(), SidebarState::Speakers);
    // Both buttons copy what the mode shows: the llmResult "answer", not the voice text "ai".
    vm.copyFromToolbar();
    vm.copyFromPlayerBar();
    EXPECT_EQ(copied, (QStringList{"answer", "answer"}));
    EXPECT_TRUE(vm.showCopiedToClipboard());
    vm.showInFileManager();
    EXPECT_EQ(revealed, QStringList{manager.selectedRecording()->folderPath});

    manager.select(1, false);
    ASSERT_TRUE(selected(manager, "speakers"));
    EXPECT_EQ(vm.displayMode(), DisplayMode::Speakers);
    // Names are matched by number, not by place in the list: speaker 1 is Bo, while speaker 0 has
    // no entry and falls back to "Speaker 0". A blank line follows each segment, the last one
    // included.
    EXPECT_EQ(vm.displayedText(), "Bo: Hi.\n\nSpeaker 0: Yo.\n\n");
    EXPECT_TRUE(vm.sidebarShowsSpeakers());

    manager.select(2, false);
    ASSERT_TRUE(selected(manager, "plain"));
    EXPECT_EQ(vm.displayMode(), DisplayMode::Voice);
    EXPECT_EQ(vm.detailSidebarState(), SidebarState::Detail);
    EXPECT_TRUE(vm.displayModeSwitchDisabled());
    EXPECT_EQ(vm.displayModeSwitchOptions()->modes(), QList<DisplayMode>{DisplayMode::Voice});

    // openSpeakersSidebar needs segments.
    vm.openSpeakersSidebar();
    EXPECT_FALSE(vm.showDetailSidebar());
}

// Attaching a manager does not look back at a selection made earlier, so the mode stays at Voice.
// handleRecordingSelected() reads the current selection and catches up.
TEST_F(ViewModelTest, ADetailViewThatAppearsLateShowsTheSelectionsMode)
{
    add("1700000001", R"({"result":"ai","llmResult":"answer"})");
    HistoryManager manager;
    manager.loadFirstPage();
    ASSERT_TRUE(selected(manager, "ai"));

    HistoryViewModel vm; // made after the notification
    vm.setHistoryManager(&manager);
    EXPECT_EQ(vm.displayMode(), DisplayMode::Voice);
    vm.handleRecordingSelected(); // what the detail view runs when it appears
    EXPECT_EQ(vm.displayMode(), DisplayMode::Ai);
    EXPECT_EQ(vm.displayModeSwitchOptions()->count(), 2);
}

// The label goes 200 ms after the first copy, although a second copy follows at about 100 ms. The
// wait of 150 ms ends near 250 ms: late enough for the first delay, too early for one restarted by
// the second copy, which would last until about 300 ms.
TEST_F(ViewModelTest, CopiedLabelFadesAfterTheFirstCopysDelay)
{
    add("1700000001", R"({"result":"x"})");
    HistoryManager manager;
    HistoryViewModel vm;
    vm.setHistoryManager(&manager);
    vm.setClipboardWriter([](const QString&) {});
    vm.setCopiedFeedbackDuration(200);
    manager.loadFirstPage();
    ASSERT_TRUE(selected(manager, "x"));
    vm.copyFromToolbar();
    testsupport::spin(std::chrono::milliseconds(100));
    vm.copyFromToolbar();
    EXPECT_TRUE(testsupport::waitFor([&] { return !vm.showCopiedToClipboard(); }, std::chrono::milliseconds(150)));
}

TEST_F(ViewModelTest, ClosingTheWindowStopsPlayback)
{
    const QString path = add("1700000001", R"({"result":"x"})");
    // The file has to be there before playback starts, because a start without it fails and the
    // test would have nothing to stop.
    QFile wav(QDir(path).filePath("output.wav"));
    ASSERT_TRUE(wav.open(QIODevice::WriteOnly));
    wav.write(QByteArray(100, '\0'));
    wav.close();
    HistoryManager manager;
    HistoryViewModel vm;
    auto shared = std::make_shared<FakeAudioPlayer::Shared>();
    vm.playback()->setPlayerFactory(FakeAudioPlayer::factory(shared));
    vm.playback()->setTickTimerEnabled(false);
    vm.setHistoryManager(&manager);
    manager.loadFirstPage();
    ASSERT_TRUE(selected(manager, "x"));
    vm.playback()->startPlayback(0);
    ASSERT_TRUE(vm.playback()->playbackActive());
    // The checks follow without a wait, so the view model has to stop playback and drop the player
    // during the emit itself.
    emit Notifications::hub().historyWindowClosed();
    EXPECT_FALSE(vm.playback()->playbackActive());
    EXPECT_FALSE(vm.playback()->hasPlayer());
}

// A page holds 50 recordings. The appearance of the last loaded row starts one full load, even
// with 20 stored, where the first page already showed them all. The count line stays empty up to
// 50 and appears from 51.
TEST_F(ViewModelTest, PagingAndTheCountLine)
{
    struct Case {
        int stored;
        bool loadsWhenLastRowAppears;
        QString countLine; // after the full load
    };
    for (const Case& c :
         QList<Case>{{20, true, ""}, {50, true, ""}, {51, true, "51 recordings"}, {60, true, "60 recordings"}}) {
        SCOPED_TRACE(c.stored);
        // The test framework runs SetUp() once per test, not per case. Without this call the
        // recordings of the earlier cases would be counted too.
        SetUp();
        for (int i = 0; i < c.stored; ++i)
            add(QString::number(1700000100 + i), R"({"result":"r"})");
        HistoryManager manager;
        HistoryListViewModel list;
        list.setHistoryManager(&manager);
        manager.loadFirstPage();
        // With 60 stored the first page shows 50, with 20 it shows 20.
        const int shown = std::min(c.stored, 50);
        ASSERT_EQ(list.recordings()->count(), shown);

        // With 50 rows shown this is row 48, one short of the row that triggers the load.
        list.rowAppeared(shown - 2); // not the last loaded row
        EXPECT_EQ(list.fullLoads(), 0);
        list.rowAppeared(shown - 1);
        EXPECT_EQ(list.fullLoads(), 1);
        EXPECT_TRUE(list.isLoadingMore());
        list.rowAppeared(shown - 1); // a load runs: no second one
        EXPECT_EQ(list.fullLoads(), 1);
        ASSERT_TRUE(testsupport::waitFor([&] { return !list.isLoadingMore(); }));
        EXPECT_TRUE(manager.allPulled());
        EXPECT_EQ(list.recordings()->count(), c.stored);
        EXPECT_EQ(list.countLine(), c.countLine);
        list.rowAppeared(c.stored - 1); // everything is loaded
        EXPECT_EQ(list.fullLoads(), 1);
    }
}

// Recording 0 has the lowest number and so sits at row 54, beyond the first page of 50. A search
// finds it only after a full load, and the load has to finish even though the search has already
// switched the spinner off.
TEST_F(ViewModelTest, SearchEndsTheSpinnerAndTheLoadStillReplacesTheList)
{
    for (int i = 0; i < 55; ++i)
        add(QString::number(1700000100 + i), i == 0 ? R"({"result":"the oldest one"})" : R"({"result":"r"})");
    HistoryManager manager;
    HistoryListViewModel list;
    list.setHistoryManager(&manager);
    manager.loadFirstPage();
    list.setSearchText("oldest");
    EXPECT_EQ(list.recordings()->count(), 0); // not loaded yet: a search loads nothing
    list.setSearchText("");
    list.rowAppeared(49);
    ASSERT_TRUE(list.isLoadingMore());
    // The text differs in case from the stored "oldest" and must still match it.
    list.setSearchText("OLDEST");
    EXPECT_FALSE(list.isLoadingMore());
    // Waits on the manager, because the list's own loading flag is already false and would end the
    // wait at once.
    ASSERT_TRUE(testsupport::waitFor([&] { return manager.allPulled(); }));
    EXPECT_EQ(list.recordings()->count(), 1);
    // The shown row maps to the store's row.
    EXPECT_EQ(list.recordings()->sourceRow(0), 54);
}

TEST_F(ViewModelTest, DeleteOnARowOutsideTheSelectionDeletesOnlyThatRow)
{
    for (int i = 0; i < 4; ++i)
        add(QString::number(1700000100 + i), R"({"result":"r"})");
    HistoryManager manager;
    HistoryListViewModel list;
    list.setHistoryManager(&manager);
    manager.loadFirstPage();
    ASSERT_TRUE(selected(manager, "r"));
    list.click(1, true); // rows 0 and 1 selected
    ASSERT_TRUE(testsupport::waitFor([&] { return manager.selectedRecordingIDs().size() == 2; }));
    EXPECT_FALSE(list.processAgainEnabled());
    // Taken before the delete, since row 3 no longer exists afterwards.
    const QString outside = manager.recordings()[3].folderPath;
    // Looks the id up at the time of the call, so a row number means the list as it stands after
    // earlier deletes.
    auto idOf = [&](int row) { return manager.data(manager.index(row), HistoryManager::IdRole).toString(); };
    list.deleteRecording(idOf(3), {});
    EXPECT_EQ(manager.rowCount(), 3);
    EXPECT_FALSE(QDir(outside).exists());
    EXPECT_EQ(manager.selectedRecordingIDs().size(), 2);
    // Neither an unknown id nor an unknown folder may fall back to deleting the selection, which
    // still holds two rows.
    list.deleteRecording(QStringLiteral("00000000-0000-0000-0000-000000000000"), {}); // not listed: nothing
    list.deleteRecording({}, QStringLiteral("/nowhere"));
    EXPECT_EQ(manager.rowCount(), 3);
    list.deleteRecording(idOf(0), {}); // inside the selection: both go
    EXPECT_EQ(manager.rowCount(), 1);
    // A reload gives every recording a new id: the folder still finds the one asked for.
    const QString staleID = idOf(0);
    const QString folder = manager.recordings()[0].folderPath;
    manager.loadAll();
    // The changed id is the sign that the reload is done. The row count is tested first so that
    // idOf(0) is not asked of an empty list.
    ASSERT_TRUE(testsupport::waitFor([&] { return manager.rowCount() == 1 && idOf(0) != staleID; }));
    list.deleteRecording(staleID, folder);
    EXPECT_EQ(manager.rowCount(), 0);
    EXPECT_FALSE(QDir(folder).exists());
}
