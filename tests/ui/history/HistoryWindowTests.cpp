// The history window offscreen over 60 recordings, driven by mouse and keys.
#include "HistoryUiSupport.h"

#include "core/Notifications.h"
#include "platform/audioplayer/FakeAudioPlayer.h"
#include "settings/AppFolders.h"
#include "support/TestSupport.h"
#include "ui/history/HistoryListViewModel.h"
#include "ui/history/HistoryQml.h"
#include "ui/kit/Windows.h"

#include <QDir>
#include <QFile>
#include <QAccessible>
#include <QTest>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using historytest::click;
using testsupport::waitFor;

namespace {

// Runs the real history view over recordings written to disk and checks it with synthesized clicks
// and key presses. A test lets the manager load the first page, shows a window bound to it, then
// compares three places: properties of the QML items, the state of the manager and view models,
// and the files in the recording folders. The fixture's manager feeds the view, and the fake
// player's shared record tells what playback was asked to do. Files that a test alters on disk
// before loading have to be altered before loadFirstPage. Most effects arrive through the event
// loop, so checks wait or spin first.
nlohmann::json readJSON(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // With exceptions switched off, malformed text gives a discarded value instead of a throw. A
    // file that cannot be opened gives a null value, so a failed read shows up in the caller's
    // comparison.
    return nlohmann::json::parse(f.readAll().toStdString(), nullptr, false);
}

// The manager is built with the fixture, before SetUp has written the recordings, so a test starts
// with nothing loaded and calls loadFirstPage itself.
class HistoryWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testsupport::resetUserDefaults();
        folder = std::make_unique<testsupport::TempFolder>(true);
        historytest::writeRecordings(60);
        // The factory is a process-wide default, so it is set before a test shows its window. The
        // players it makes report into the shared record that the test reads through player.
        HistoryPlayback::setDefaultPlayerFactory(FakeAudioPlayer::factory(player));
    }
    // An empty factory takes the fake out again. Otherwise the static default would carry this
    // test's shared record into tests that run later.
    void TearDown() override { HistoryPlayback::setDefaultPlayerFactory({}); }

    // Waits until the selected recording's text starts with the prefix and returns false if that
    // does not happen in time. Callers end the prefix with a colon: "Recording number 1:" does not
    // match number 10 or 12.
    bool selected(const QString& prefix)
    {
        return waitFor([&] {
            return manager.selectedRecording() && manager.selectedRecording()->metadata.result.startsWith(prefix);
        });
    }

    // Declared first and so destroyed last: the manager and the player record are gone before the
    // folder object is.
    std::unique_ptr<testsupport::TempFolder> folder;
    std::shared_ptr<FakeAudioPlayer::Shared> player = std::make_shared<FakeAudioPlayer::Shared>();
    HistoryManager manager;
};

} // namespace

// One window goes through paging, selection, deletion and the row menu in turn. The steps build on
// each other: the expected row counts and texts after the deletion hold only if the earlier steps
// ran.
TEST_F(HistoryWindowTest, ListSelectionPagingAndDeletion)
{
    manager.loadFirstPage();
    auto w = historytest::showHistory(manager);
    ASSERT_TRUE(w->root);
    // Nothing has been clicked yet: loading the first page is expected to select the newest
    // recording.
    ASSERT_TRUE(selected("Recording number 1:"));
    ASSERT_TRUE(waitFor([&] { return !w->items("recordingRow").isEmpty(); }));
    auto rows = w->items("recordingRow");
    EXPECT_TRUE(rows[0]->property("selected").toBool());
    EXPECT_FALSE(rows[1]->property("selected").toBool());
    EXPECT_EQ(w->item("detailTitle")->property("text").toString(), manager.selectedRecording()->datetimeISOString);

    // Bringing the last loaded row into view starts one full load.
    auto* list = w->item("recordingList");
    ASSERT_TRUE(list);
    // The list's view model is reached through a property of the root item. The cast gives null if
    // the property holds something else, hence the assertion that follows.
    auto* listModel = w->root->property("listViewModel").value<HistoryListViewModel*>();
    ASSERT_TRUE(listModel);
    EXPECT_EQ(listModel->fullLoads(), 0);
    // The first page holds 50 of the 60 recordings, so index 49 is its last row and 10 are still
    // to be loaded.
    QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, 49), Q_ARG(int, 0 /* Beginning */));
    ASSERT_TRUE(waitFor([&] { return manager.allPulled(); }));
    EXPECT_EQ(listModel->fullLoads(), 1);
    EXPECT_EQ(manager.rowCount(), 60);
    // Gives the list time to take in the 10 added rows, so that the jump to the end goes to the
    // new end.
    testsupport::spin(std::chrono::milliseconds(50));
    QMetaObject::invokeMethod(list, "positionViewAtEnd");
    ASSERT_TRUE(waitFor([&] { return w->item("countLine") != nullptr; }));
    EXPECT_EQ(w->item("countLine")->property("text").toString(), "60 recordings");
    // Reaching the end a second time must not load again, since everything has been pulled.
    EXPECT_EQ(listModel->fullLoads(), 1);
    EXPECT_FALSE(listModel->isLoadingMore());

    // A click, then a Shift-click extends the selection.
    QMetaObject::invokeMethod(list, "positionViewAtBeginning");
    testsupport::spin(std::chrono::milliseconds(50));
    // Row items may be destroyed or reused once they scroll out of view, so the pointers taken
    // before the scrolling must not be used. The list is fetched again.
    rows = w->items("recordingRow");
    click(w->view.get(), rows[0]);
    ASSERT_TRUE(selected("Recording number 1:"));
    click(w->view.get(), rows[1], Qt::ShiftModifier);
    ASSERT_TRUE(waitFor([&] { return manager.selectedRecordingIDs().size() == 2; }));
    EXPECT_TRUE(
        manager.selectedRecording()->metadata.result.startsWith("Recording number 1:")); // not a plain selection
    EXPECT_TRUE(w->items("recordingRow")[1]->property("selected").toBool());

    // With two selected, "Process again" is disabled and "Delete" removes both.
    click(w->view.get(), rows[1], {}, Qt::RightButton);
    // A popup menu is a plain QObject and not an item of the scene, so it is found through the
    // object tree.
    auto* menu = w->root->findChild<QObject*>("rowMenu");
    ASSERT_TRUE(menu);
    ASSERT_TRUE(waitFor([&] { return menu->property("opened").toBool(); }));
    auto* processAgain = w->root->findChild<QObject*>("processAgain");
    ASSERT_TRUE(processAgain);
    EXPECT_FALSE(processAgain->property("enabled").toBool());
    // The menu entry itself is an item. The cast is needed because click takes a QQuickItem, and
    // it gives null for anything else.
    auto* deleteItem = qobject_cast<QQuickItem*>(w->root->findChild<QObject*>("delete"));
    ASSERT_TRUE(deleteItem);
    click(w->view.get(), deleteItem);
    ASSERT_TRUE(waitFor([&] { return manager.rowCount() == 58; }));
    // recordingPath counts positions as they were when the recordings were written, not current
    // rows. Position 0 stays the folder of recording number 1 after the deletion, and position 2
    // that of number 3.
    EXPECT_FALSE(QDir(historytest::recordingPath(0)).exists());
    EXPECT_FALSE(QDir(historytest::recordingPath(1)).exists());
    EXPECT_TRUE(QDir(historytest::recordingPath(2)).exists());
    // With the whole selection deleted, the selection is expected to move to the first recording
    // left.
    EXPECT_TRUE(selected("Recording number 3:"));

    // "Process again" on a single selection posts the row's output.wav.
    QStringList posted;
    // Ties the connection to this test. It is declared after posted and so destroyed before it,
    // which ends the connection while the list that the lambda writes to still exists.
    QObject context;
    QObject::connect(&Notifications::hub(), &Notifications::startTranscribeFromFile, &context,
                     [&](const QString& p) { posted << p; });
    // Once the menu of the delete has closed and the list shows the rows that are left.
    ASSERT_TRUE(waitFor([&] { return !menu->property("visible").toBool(); }));
    // The lambda refills rows on each attempt, so after the wait rows holds the current items and
    // not those of the deleted recordings.
    ASSERT_TRUE(waitFor([&] {
        rows = w->items("recordingRow");
        return !rows.isEmpty() && rows[0]->property("preview").toString().startsWith("Recording number 3:");
    }));
    click(w->view.get(), rows[0], {}, Qt::RightButton);
    // The same menu object served the deletion. Comparing its recordingID with the row's makes
    // sure that it has opened anew for this row.
    ASSERT_TRUE(waitFor([&] {
        return menu->property("opened").toBool()
            && menu->property("recordingID").toString() == rows[0]->property("recordingID").toString();
    }));
    EXPECT_TRUE(processAgain->property("enabled").toBool());
    click(w->view.get(), qobject_cast<QQuickItem*>(processAgain));
    EXPECT_TRUE(waitFor([&] { return !posted.isEmpty(); }));
    // Comparing the whole list also proves that the file was posted just once.
    EXPECT_EQ(posted, QStringList{QDir(historytest::recordingPath(2)).filePath("output.wav")});
}

TEST_F(HistoryWindowTest, SpeakersModePillsSidebarAndSavingNames)
{
    // Read before anything is shown or edited, as the baseline for what saving the names must
    // leave alone.
    const nlohmann::json before = readJSON(QDir(historytest::recordingPath(0)).filePath("meta.json"));
    manager.loadFirstPage();
    auto w = historytest::showHistory(manager);
    ASSERT_TRUE(selected("Recording number 1:"));
    HistoryViewModel* vm = w->viewModel();
    ASSERT_TRUE(vm);
    ASSERT_TRUE(waitFor([&] { return vm->displayMode() == DisplayMode::Speakers; }));
    ASSERT_TRUE(waitFor([&] { return w->items("segmentPill").size() == 4; }));

    // A pill plays from its group's start.
    click(w->view.get(), w->items("segmentPill")[1]);
    // Guards the slice below, which looks at the last two calls, and also requires at least one
    // call before them. What the player is told while being set up is not compared.
    ASSERT_GE(player->calls.size(), 3);
    EXPECT_EQ(player->calls.mid(player->calls.size() - 2), (QStringList{"play", "seek 2.5"}));
    EXPECT_TRUE(vm->playback()->playbackActive());

    // A speaker button opens the "Speakers" page.
    EXPECT_FALSE(vm->showDetailSidebar());
    click(w->view.get(), w->items("speakerButton")[0]);
    EXPECT_TRUE(vm->showDetailSidebar());
    EXPECT_EQ(vm->detailSidebarState(), SidebarState::Speakers);
    ASSERT_TRUE(waitFor([&] { return w->item("speakersView") != nullptr; }));
    EXPECT_TRUE(w->item("sidebarPagePicker") != nullptr);

    // A name typed and "Save changes" rewrite only "speakers".
    auto* field = w->item("speakerName-1");
    ASSERT_TRUE(field);
    // The column places the fields at its next polish: the click waits for the second field
    // to stand below the first.
    ASSERT_TRUE(waitFor([&] {
        QQuickItem* first = w->item("speakerName-0");
        // Both points are in scene coordinates: the top of the second field against the bottom
        // edge of the first. While the fields still lie on top of each other the condition is
        // false, and a click could hit the wrong one.
        return first && field->mapToScene(QPointF()).y() >= first->mapToScene(QPointF(0, first->height())).y();
    }));
    click(w->view.get(), field);
    // Key presses go to the item with the focus, so the field has to be clicked first.
    for (char c : std::string("Jonas"))
        QTest::keyClick(w->view.get(), c);
    // The typed name reaches the manager without saving. The wait makes sure that all five letters
    // have arrived before the save button is pressed.
    ASSERT_TRUE(waitFor([&] { return manager.selectedRecordingSpeakerNames().value(1) == "Jonas"; }))
        << manager.selectedRecordingSpeakerNames().value(1).toStdString();
    click(w->view.get(), w->item("saveSpeakers"));
    // Read with no wait in between: the file must have been written by the time the click returns.
    nlohmann::json after = readJSON(QDir(historytest::recordingPath(0)).filePath("meta.json"));
    // Array order counts in this comparison, the order of keys within an object does not.
    EXPECT_EQ(after["speakers"], nlohmann::json::parse(R"([{"name":"Maria","number":0},{"name":"Jonas","number":1}])"));
    nlohmann::json rest = after;
    rest.erase("speakers");
    nlohmann::json restBefore = before;
    // Erased from a copy as well, so that what is left on both sides can be compared as a whole. A
    // key that saving had lost, added or changed would show here.
    restBefore.erase("speakers");
    EXPECT_EQ(rest, restBefore);
    EXPECT_EQ(w->item("speakersError"), nullptr);

    // A file that cannot be rewritten: the error shows under the button.
    QFile::remove(QDir(historytest::recordingPath(0)).filePath("meta.json"));
    // A folder now stands where the file was, and a folder cannot be opened for writing. Unlike a
    // permission change, this also fails for a user who may write everywhere.
    QDir().mkpath(QDir(historytest::recordingPath(0)).filePath("meta.json"));
    click(w->view.get(), w->item("saveSpeakers"));
    ASSERT_TRUE(waitFor([&] { return w->item("speakersError") != nullptr; }));
    EXPECT_TRUE(w->item("speakersError")->property("text").toString().startsWith("The names could not be saved"));
}

// Goes through recordings that differ in their metadata with the sidebar open, then uses the
// waveform of the last one selected.
TEST_F(HistoryWindowTest, DetailsCardAndWaveform)
{
    manager.loadFirstPage();
    auto w = historytest::showHistory(manager);
    ASSERT_TRUE(selected("Recording number 1:"));
    HistoryViewModel* vm = w->viewModel();
    vm->setShowDetailSidebar(true);

    // An empty language model value has a row; a missing key has none.
    click(w->view.get(), w->items("recordingRow")[2]);
    ASSERT_TRUE(selected("Recording number 3:"));
    EXPECT_EQ(vm->detailSidebarState(), SidebarState::Detail);
    ASSERT_TRUE(waitFor([&] { return w->item("metadataView") != nullptr; }));
    EXPECT_NE(w->item("detailRow-Language Model"), nullptr);
    EXPECT_EQ(w->item("sidebarPagePicker"), nullptr);
    click(w->view.get(), w->items("recordingRow")[3]);
    ASSERT_TRUE(selected("Recording number 4:"));
    // The next check is for a row that must be gone, so the view first gets time to rebuild the
    // details for the new selection.
    testsupport::spin(std::chrono::milliseconds(20));
    EXPECT_EQ(w->item("detailRow-Language Model"), nullptr);
    EXPECT_NE(w->item("detailRow-Voice Model"), nullptr);
    EXPECT_EQ(w->item("promptTitle"), nullptr);
    // The language-model recording shows its prompt.
    click(w->view.get(), w->items("recordingRow")[1]);
    ASSERT_TRUE(selected("Recording number 2:"));
    ASSERT_TRUE(waitFor([&] { return w->item("promptTitle") != nullptr; }));

    // A hovered bar turns orange; a click seeks (no player yet: the label moves).
    ASSERT_TRUE(waitFor([&] { return w->items("waveBar").size() > 50; }));
    testsupport::spin(std::chrono::milliseconds(500)); // the waveform's delayed reload settles
    // Taken after the reload has settled, because a reload may replace the bar items and leave
    // these pointers dangling.
    const auto bars = w->items("waveBar");
    QQuickItem* bar = bars[bars.size() / 2];
    const QPointF centre = bar->mapToScene(QPointF(bar->width() / 2, bar->height() / 2));
    QTest::mouseMove(w->view.get(), centre.toPoint());
    ASSERT_TRUE(waitFor([&] { return vm->waveform()->hoverIndex().has_value(); }));
    // The index comes from the view model and is not assumed to be the middle one: rounding the
    // centre to whole pixels may put the mouse on a neighbouring bar.
    const int hovered = *vm->waveform()->hoverIndex();
    // The bar item is the hover area and its first child the visible shape. value(0) gives null if
    // there is no child, where an index would fail.
    auto* drawn = bars[hovered]->childItems().value(0);
    ASSERT_TRUE(drawn);
    EXPECT_EQ(drawn->property("color").value<QColor>(), QColor("orange"));
    EXPECT_EQ(drawn->height(), 50);
    click(w->view.get(), bars[hovered]);
    // A bar stands for the start of its segment. At 0.1 s per segment, for example, bar 50 would
    // seek to 5 s.
    const double expected = hovered * vm->waveform()->secondsPerSegment();
    // The result is left unchecked on purpose of the next line, which compares again and prints
    // both values if they differ.
    waitFor([&] { return vm->playback()->playbackTime() == expected; });
    EXPECT_DOUBLE_EQ(vm->playback()->playbackTime(), expected);
    EXPECT_EQ(w->item("positionLabel")->property("text").toString(), HistoryDisplay::positionLabel(expected));
}

TEST_F(HistoryWindowTest, EmptyHistoryShowsNoRecordingSelected)
{
    // Takes away what SetUp wrote, so the manager loads from a folder that does not exist.
    ASSERT_TRUE(QDir(appSubfolderPath("recordings")).removeRecursively());
    manager.loadFirstPage();
    auto w = historytest::showHistory(manager);
    testsupport::spin(std::chrono::milliseconds(50));
    EXPECT_EQ(manager.rowCount(), 0);
    EXPECT_FALSE(manager.hasSelectedRecording());
    EXPECT_NE(w->item("noRecording"), nullptr);
    EXPECT_NE(w->item("searchField"), nullptr);
}

TEST_F(HistoryWindowTest, AWindowOpenedAfterTheSelectionShowsItsModeAndTheSearchFilters)
{
    manager.loadFirstPage();
    ASSERT_TRUE(selected("Recording number 1:"));
    // Lets the selection settle while there is no window yet. The view model made afterwards sees
    // no change of selection and has to take its mode from the manager's current state.
    testsupport::spin(std::chrono::milliseconds(20));
    auto w = historytest::showHistory(manager);
    HistoryViewModel* vm = w->viewModel();
    ASSERT_TRUE(vm);
    EXPECT_EQ(vm->displayMode(), DisplayMode::Speakers);
    EXPECT_EQ(vm->displayModeSwitchOptions()->count(), 2);
    EXPECT_NE(w->item("segment-Segments"), nullptr);

    click(w->view.get(), w->item("searchField"));
    // Typed in capitals while the recordings say "number", so the filter has to ignore case.
    for (char c : std::string("NUMBER 3"))
        QTest::keyClick(w->view.get(), c);
    testsupport::spin(std::chrono::milliseconds(50));
    auto* listModel = w->root->property("listViewModel").value<HistoryListViewModel*>();
    EXPECT_EQ(listModel->searchText(), "NUMBER 3");
    // All eleven matches are among the first 50 recordings, so the count does not depend on the
    // rest being loaded.
    EXPECT_EQ(listModel->recordings()->count(), 11); // 3 and 30 to 39
    EXPECT_EQ(w->items("recordingRow").size() > 0, true);
}

TEST_F(HistoryWindowTest, AMissingAudioFileShowsAnErrorInThePlayerBar)
{
    // Only the audio goes; meta.json stays, so the recording is still listed and selected.
    QFile::remove(QDir(historytest::recordingPath(0)).filePath("output.wav"));
    manager.loadFirstPage();
    auto w = historytest::showHistory(manager);
    ASSERT_TRUE(selected("Recording number 1:"));
    HistoryViewModel* vm = w->viewModel();
    // Starts capturing before the click, since the message is logged while the click is handled.
    testsupport::LogCapture log(QtCriticalMsg);
    click(w->view.get(), w->item("playButton"));
    EXPECT_FALSE(vm->playback()->playbackActive());
    EXPECT_EQ(w->item("playButton")->property("symbol").toString(), "play.circle.fill");
    ASSERT_NE(w->item("playerError"), nullptr);
    EXPECT_FALSE(w->item("playerError")->property("text").toString().isEmpty());
    EXPECT_TRUE(log.contains("Unable to find recording file at "));
    // The missing file is noticed before a player is asked for, so the factory was not used.
    EXPECT_EQ(player->created, 0);

    // Another recording clears the message; its play button plays.
    click(w->view.get(), w->items("recordingRow")[2]);
    ASSERT_TRUE(selected("Recording number 3:"));
    EXPECT_EQ(w->item("playerError"), nullptr);
    click(w->view.get(), w->item("playButton"));
    EXPECT_TRUE(vm->playback()->playbackActive());
    EXPECT_EQ(w->item("playButton")->property("symbol").toString(), "pause.circle.fill");
}

TEST_F(HistoryWindowTest, TheKitsNormalWindowHostsTheView)
{
    QQmlEngine engine;
    int closed = 0;
    // The engine is declared before the window and so outlives it, as QML objects need their
    // engine until they are destroyed.
    std::unique_ptr<NormalWindow> window(HistoryQml::makeHistoryWindow(engine, &manager, [&] { ++closed; }));
    ASSERT_TRUE(window);
    ASSERT_TRUE(window->rootObject());
    EXPECT_EQ(window->title(), "History");
    EXPECT_EQ(window->rootObject()->property("title").toString(), "History");
    EXPECT_EQ(window->rootObject()->property("historyManager").value<HistoryManager*>(), &manager);
    EXPECT_EQ(window->minimumWidth(), 650);
    window->rootObject()->property("viewModel").value<HistoryViewModel*>()->setShowDetailSidebar(true);
    // Opening the sidebar raises the least width by 350, from 650 to 1000. It is read without a
    // wait, so the change has to reach the window at once.
    EXPECT_EQ(window->minimumWidth(), 1000);
}

// The menu is opened on row 2, then a row is inserted above it. Recording number 3 moves to row 3
// and number 2 takes its place, so a menu that remembered the row would delete the wrong
// recording.
TEST_F(HistoryWindowTest, RowMenuActsOnItsRecordingWhenTheListChangesWhileOpen)
{
    manager.loadFirstPage();
    auto w = historytest::showHistory(manager);
    ASSERT_TRUE(selected("Recording number 1:"));
    ASSERT_TRUE(waitFor([&] { return w->items("recordingRow").size() > 3; }));
    click(w->view.get(), w->items("recordingRow")[2], {}, Qt::RightButton);
    auto* menu = w->root->findChild<QObject*>("rowMenu");
    ASSERT_TRUE(menu);
    ASSERT_TRUE(waitFor([&] { return menu->property("opened").toBool(); }));

    // A dictation ends while the menu is open: its recording comes in on top.
    const QString newest = historytest::recordingPath(-1);
    ASSERT_TRUE(QDir().mkpath(newest));
    // The copied files come from the oldest recording. Its contents do not matter here, only that
    // the new folder is a complete recording.
    for (const char* file : {"meta.json", "output.wav"})
        ASSERT_TRUE(QFile::copy(QDir(historytest::recordingPath(59)).filePath(file), QDir(newest).filePath(file)));
    manager.recordingSaved(newest);
    // The 50 rows of the first page and the new one; the other ten are still not loaded.
    ASSERT_EQ(manager.rowCount(), 51);
    testsupport::spin(std::chrono::milliseconds(50));
    // The insertion must not close the menu, otherwise the click below would not test the shifted
    // rows.
    ASSERT_TRUE(menu->property("opened").toBool());

    auto* deleteItem = qobject_cast<QQuickItem*>(w->root->findChild<QObject*>("delete"));
    ASSERT_TRUE(deleteItem);
    click(w->view.get(), deleteItem);
    ASSERT_TRUE(waitFor([&] { return manager.rowCount() == 50; }));
    EXPECT_FALSE(QDir(historytest::recordingPath(2)).exists()) << "the recording the menu was opened on";
    EXPECT_TRUE(QDir(historytest::recordingPath(1)).exists()) << "its neighbour stays";
    EXPECT_TRUE(QDir(newest).exists());
}

TEST_F(HistoryWindowTest, ANumberNamedTwiceShowsItsFirstNameInTheTranscriptAndItsLastInTheSidebar)
{
    // An older or hand-edited file may name one number twice: the transcript takes the
    // first entry, the names the sidebar edits the last.
    const QString meta = QDir(historytest::recordingPath(0)).filePath("meta.json");
    nlohmann::json json = readJSON(meta);
    json["speakers"] = nlohmann::json::parse(R"([{"name":"Maria","number":0},{"name":"Mia","number":0}])");
    QFile f(meta);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(QByteArray::fromStdString(json.dump()));
    // Closing writes out what is buffered, so the manager finds the complete file when it loads.
    f.close();

    manager.loadFirstPage();
    auto w = historytest::showHistory(manager);
    ASSERT_TRUE(selected("Recording number 1:"));
    HistoryViewModel* vm = w->viewModel();
    ASSERT_TRUE(waitFor([&] { return w->items("speakerButton").size() == 4; }));
    EXPECT_TRUE(vm->speakersText().startsWith("Maria: Good morning")) << vm->speakersText().toStdString();
    QQuickItem* button = w->items("speakerButton")[0];
    // The button's label is its content item, which has to be fetched as a property before its
    // text can be read.
    EXPECT_EQ(button->property("contentItem").value<QQuickItem*>()->property("text").toString(), "Maria");
    click(w->view.get(), button);
    ASSERT_TRUE(waitFor([&] { return w->item("speakerName-0") != nullptr; }));
    EXPECT_EQ(w->item("speakerName-0")->property("text").toString(), "Mia");
    EXPECT_EQ(manager.selectedRecordingSpeakerNames().value(0), "Mia");
}

TEST_F(HistoryWindowTest, ListColumnHidesAndShowsAndThePlayerRowIsPadded)
{
    manager.loadFirstPage();
    auto w = historytest::showHistory(manager);
    ASSERT_TRUE(selected("Recording number 1:"));
    QQuickItem* list = w->item("listColumn");
    QQuickItem* toggle = w->item("listColumnToggle");
    ASSERT_TRUE(list && toggle);
    QQuickItem* title = w->item("detailTitle");
    ASSERT_TRUE(title);
    const double titleX = title->mapToScene(QPointF(0, 0)).x();
    EXPECT_GE(titleX, toggle->mapToScene(QPointF(toggle->width(), 0)).x()) << "the toggle covers no title";
    EXPECT_GE(list->width(), 250);
    // Taken while the column shows, to compare with the value after hiding it.
    const int wide = w->root->property("minimumWidth").toInt();

    click(w->view.get(), toggle);
    ASSERT_TRUE(waitFor([&] { return !list->isVisible(); }));
    // The column is at least 250 wide. Asking for a shift of more than 200 leaves room for the
    // title's own margins beside the toggle.
    EXPECT_LT(title->mapToScene(QPointF(0, 0)).x(), titleX - 200) << "the detail takes the room";
    EXPECT_EQ(w->root->property("minimumWidth").toInt(), wide - 250);
    // A change of selection keeps it hidden.
    manager.select(1, false);
    ASSERT_TRUE(selected("Recording number 2:"));
    EXPECT_FALSE(list->isVisible());
    click(w->view.get(), w->item("listColumnToggle"));
    ASSERT_TRUE(waitFor([&] { return list->isVisible(); }));
    EXPECT_GE(list->width(), 250);

    // The player bar's first row: 20 points above and below.
    QQuickItem* bar = w->item("playerBar");
    QQuickItem* row = w->item("playerFirstRow");
    QQuickItem* copy = w->item("playerCopy");
    ASSERT_TRUE(bar && row && copy);
    // Row and neighbour are both measured in the coordinates of the row's parent, so the two
    // distances can be compared directly.
    const QPointF rowTop = row->mapToItem(row->parentItem(), QPointF(0, 0));
    EXPECT_DOUBLE_EQ(rowTop.y(), 20);
    // Two levels up from the copy button is the block below the first row. With a row 40 high, for
    // example, the row would end at 60 and this block would have to start at 80.
    const double below = copy->parentItem()->parentItem()->mapToItem(row->parentItem(), QPointF(0, 0)).y();
    EXPECT_DOUBLE_EQ(below - (rowTop.y() + row->height()), 20);
    EXPECT_DOUBLE_EQ(bar->height(), 150);
}

namespace {

// The list rows a screen reader finds in the window: role, name and selection of each.
struct ReadRow {
    QString name;
    bool selected;
};
// Walks the accessibility tree depth first, parents before children, so rows come out in tree
// order. A null node ends its branch, and so does a depth beyond 60, which bounds the recursion.
void readRows(QAccessibleInterface* node, QList<ReadRow>& rows, int depth = 0)
{
    if (!node || depth > 60)
        return;
    if (node->role() == QAccessible::ListItem && !node->state().invisible)
        rows << ReadRow{node->text(QAccessible::Name), bool(node->state().selected)};
    for (int i = 0; i < node->childCount(); ++i)
        readRows(node->child(i), rows, depth + 1);
}
// If the window has no accessible interface the walk gets null and the list is empty, so callers
// also need a sign that the view is there.
QList<ReadRow> accessibleRows(QQuickWindow* window)
{
    QList<ReadRow> rows;
    readRows(QAccessible::queryAccessibleInterface(window), rows);
    return rows;
}

} // namespace

// The rows are list items named by their text, date and duration, as many as are shown;
// an empty History has none.
TEST_F(HistoryWindowTest, ScreenReadersFindEachShownRowByItsText)
{
    manager.loadFirstPage();
    auto w = historytest::showHistory(manager);
    ASSERT_TRUE(selected("Recording number 1:"));
    ASSERT_TRUE(waitFor([&] { return !w->items("recordingRow").isEmpty(); }));
    testsupport::spin(std::chrono::milliseconds(50));
    const QList<QQuickItem*> shown = w->items("recordingRow");
    const QList<ReadRow> rows = accessibleRows(w->view.get());
    // An assertion and not an expectation, because the loop indexes both lists with the same i.
    ASSERT_EQ(rows.size(), shown.size());
    for (int i = 0; i < rows.size(); ++i) {
        QStringList parts;
        // Builds the expected name from the same properties that the row shows: text, then date
        // and time range, then duration. Blank parts are left out, so a row without a duration
        // gives two parts joined by one comma.
        for (const QString& part :
             {shown[i]->property("preview").toString(),
              shown[i]->property("dateString").toString() + u' ' + shown[i]->property("timeRangeString").toString(),
              shown[i]->property("durationString").toString()})
            if (!part.trimmed().isEmpty())
                parts << part.trimmed();
        ASSERT_GE(parts.size(), 2) << "a text and a date";
        const QString expected = parts.join(QStringLiteral(", "));
        EXPECT_EQ(rows[i].name, expected) << i;
        EXPECT_EQ(rows[i].selected, i == 0) << i;
    }
    EXPECT_TRUE(rows[0].name.startsWith("Recording number 1:")) << rows[0].name.toStdString();

    // Nothing is listed in an empty History.
    w.reset();
    ASSERT_TRUE(QDir(appSubfolderPath("recordings")).removeRecursively());
    // A manager of its own, since the fixture's still holds the rows it loaded.
    HistoryManager empty;
    empty.loadFirstPage();
    auto none = historytest::showHistory(empty);
    // Shows that the view has really loaded. Without this, an empty list of rows could just mean
    // that nothing was shown.
    ASSERT_TRUE(none->item("searchField"));
    testsupport::spin(std::chrono::milliseconds(50));
    EXPECT_TRUE(accessibleRows(none->view.get()).isEmpty());
}

// The date header is shown whole, at the least width the window allows and at a wide one,
// while "Copied" shows beside it too.
TEST_F(HistoryWindowTest, TheDateHeaderIsNotCutShort)
{
    // A width of 0 stands for the least width, which can be read from the root item only once the
    // window exists. The window is then resized to it.
    for (const QSize size : {QSize(0, 700), QSize(1280, 800)}) {
        SCOPED_TRACE(size.width());
        manager.loadFirstPage();
        auto w = historytest::showHistory(manager, size);
        ASSERT_TRUE(selected("Recording number 1:"));
        if (size.width() == 0) // the least width the window allows
            w->view->resize(w->root->property("minimumWidth").toInt(), size.height());
        testsupport::spin(std::chrono::milliseconds(50));
        ASSERT_GE(w->view->width(), 650);
        QQuickItem* title = w->item("detailTitle");
        ASSERT_TRUE(title);
        const QString expected = manager.selectedRecording()->datetimeISOString;
        EXPECT_EQ(title->property("text").toString(), expected);
        // The plain state has to come first, since copying brings up the label that the second
        // pass needs.
        for (const bool copied : {false, true}) {
            if (copied) {
                w->viewModel()->copyFromToolbar();
                ASSERT_TRUE(waitFor([&] {
                    QQuickItem* label = w->item("copiedLabel"); // listed once shown
                    // Waits for full opacity, so the label has finished fading in when the title
                    // is measured.
                    return label && label->opacity() == 1.0;
                }));
            }
            EXPECT_FALSE(title->property("truncated").toBool())
                << expected.toStdString() << " in " << title->width() << " of " << title->implicitWidth()
                << (copied ? " with Copied" : "");
            // Whole, and within the toolbar, whose last button stays in the window.
            EXPECT_LE(title->property("lineCount").toInt(), 2);
            // The text's own height against that of the toolbar: a title wrapped to two lines must
            // still fit inside.
            EXPECT_LE(title->property("contentHeight").toDouble(), title->parentItem()->height());
            QQuickItem* last = w->item("toolbarSidebar");
            ASSERT_TRUE(last);
            // The right edge of the last button in scene coordinates. If the title pushed the
            // toolbar wider than the window, this edge would pass the window's width.
            EXPECT_LE(last->mapToScene(QPointF(last->width(), 0)).x(), w->view->width())
                << "the toolbar runs out of the window" << (copied ? " with Copied" : "");
        }
    }
}
