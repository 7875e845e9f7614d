/*
 * Runs the recording history against real folders on disk: the fixture sets up a temporary folder,
 * tests write recording folders with a meta.json, load them through HistoryManager and read the
 * rows back through its model roles. Selections land on a later turn of the main event loop, so
 * tests wait for one or spin the loop before they look at the outcome. Selection and deletion
 * notices from the shared hub are collected in order, which shows what was announced and what
 * stayed quiet. The grouping of transcript segments is a plain function and is tested without the
 * fixture.
 */
#include "audio/WavFile.h"
#include "core/FileUtilities.h"
#include "settings/AppFolders.h"
#include "core/Logging.h"
#include "core/Notifications.h"
#include "history/HistoryManager.h"
#include "settings/UserDefaults.h"
#include "support/TestSupport.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QDateTime>
#include <QFileInfo>
#include <QCoreApplication>
#include <QEvent>
#include <QSignalSpy>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

using testsupport::TempFolder;
using testsupport::waitFor;

namespace {

// Replaces a file's whole content, since WriteOnly truncates. A failed open marks the test as
// failed but returns only from this helper, so the caller runs on.
void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A file that can't be opened gives the same empty result as an empty file.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Runs a check on the main thread for an event posted from another thread. The event is
// recognised by its address alone, so nothing written by the poster is read here.
class AfterLoadProbe : public QObject {
public:
    explicit AfterLoadProbe(std::function<void()> check)
        : check_(std::move(check))
    {
    }
    // Called on the worker thread; the check itself runs later, on the thread the probe lives in,
    // when that thread processes its events.
    void post()
    {
        auto* event = new QEvent(QEvent::User);
        // The address has to be stored before the event is posted: the main thread may deliver it
        // at once, and event() would then compare it with null and never run the check. After
        // postEvent the queue owns the event and deletes it.
        expected_ = event;
        QCoreApplication::postEvent(this, event);
    }
    bool event(QEvent* e) override
    {
        if (e != expected_.load())
            return QObject::event(e);
        check_();
        return true;
    }

private:
    std::function<void()> check_;
    // Atomic because the posting thread writes it while the main thread may be reading it in
    // event().
    std::atomic<QEvent*> expected_{nullptr};
};

// Gives a test default settings, a temporary folder and a record of the hub's notices; the helpers
// write recordings to disk and read them back from the model.
class HistoryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testsupport::resetUserDefaults();
        folder = std::make_unique<TempFolder>(true);
        // The receiver of both connections. The hub outlives the test, so destroying this object
        // is what ends the calls into the fixture.
        context = std::make_unique<QObject>();
        QObject::connect(&Notifications::hub(), &Notifications::recordingSelected, context.get(),
                         [this] { posted.append("recordingSelected"); });
        QObject::connect(&Notifications::hub(), &Notifications::recordingDeleted, context.get(),
                         [this] { posted.append("recordingDeleted"); });
    }

    // The path is asked for on each call, so it follows a test that moves the app folder.
    QString recordingsFolder() const { return appSubfolderPath("recordings"); }

    // A recording folder whose result names it.
    QString addRecording(const QString& name, const QByteArray& meta = {})
    {
        const QString path = QDir(recordingsFolder()).filePath(name);
        QDir().mkpath(path);
        RecordingMetadata record;
        // Recordings written this way share one datetime, so the row order the tests expect comes
        // from the folder names.
        record.datetime = "2024-07-01T14:05:09";
        record.result = name;
        const std::string text = encodePrettyJSON(record.toJSON());
        // A given meta replaces the whole record; its result then need not be the folder name, and
        // such tests can't look a row up by that name.
        writeAll(QDir(path).filePath("meta.json"), meta.isEmpty() ? QByteArray::fromStdString(text) : meta);
        return path;
    }

    QStringList listedNames(const HistoryManager& manager) const
    {
        QStringList names;
        for (int row = 0; row < manager.rowCount(); ++row)
            names.append(manager.data(manager.index(row), HistoryManager::ResultRole).toString());
        return names;
    }

    // Waits for the selection that select/selectFirst make on later main-queue turns.
    bool waitForSelection(const HistoryManager& manager, const QString& result)
    {
        // Matches by result, because a reload gives the same recording a new id. The second check
        // makes sure that the selected recording and the selected id have moved together.
        return waitFor([&] {
            return manager.selectedRecording() && manager.selectedRecording()->metadata.result == result
                && manager.selectedRecordingID() == manager.selectedRecording()->id;
        });
    }

    std::unique_ptr<TempFolder> folder;
    std::unique_ptr<QObject> context;
    // Names of the notices in the order they arrived; tests clear it before the step they want to
    // watch.
    QStringList posted;
};

} // namespace

TEST_F(HistoryTest, FirstPageThenFullLoadFromAWorkerThread)
{
    // These 59 and the one below make 60 recordings, ten more than the first page holds.
    for (int i = 0; i < 59; ++i)
        addRecording(QString::number(1700000000 + i));
    addRecording("999999999"); // nine digits: sorts before every ten-digit name starting with 1
    QDir(recordingsFolder()).mkpath("1700000010x"); // no meta.json: not a recording
    // Also without a meta.json, and newer by name than all but the nine-digit folder. If such
    // folders took up places, the page would hold fewer than 50 recordings.
    QDir(recordingsFolder()).mkpath("1800000000");
    writeAll(QDir(recordingsFolder()).filePath(".hidden"), "x");

    HistoryManager manager;
    manager.loadFirstPage();
    EXPECT_EQ(manager.rowCount(), 50);
    // Before the full load the total is the number loaded so far, not the number on disk.
    EXPECT_EQ(manager.totalRecordingCount(), 50);
    EXPECT_FALSE(manager.allPulled());
    const QStringList first = listedNames(manager);
    // Names are compared as text from high to low, so "999999999" beats "1700000058" by its first
    // digit. It takes row 0, and the 49 names from ...58 down to ...10 fill the rest of the page.
    EXPECT_EQ(first[0], "999999999");
    EXPECT_EQ(first[1], "1700000058");
    EXPECT_EQ(first[49], "1700000010");
    EXPECT_EQ(manager.selectedRecording(), std::nullopt); // selection comes later, on the queue
    ASSERT_TRUE(waitForSelection(manager, "999999999"));
    EXPECT_EQ(posted, QStringList{"recordingSelected"});

    // What the list queues on the main thread after loadAll returns must see the results.
    std::atomic<bool> sawResultsAfterReturn{false};
    std::atomic<bool> checked{false};
    AfterLoadProbe probe([&] {
        // Runs on the main thread as soon as the probe's event is delivered. All three values must
        // be in place by then, or code queued after loadAll would work with the first page.
        sawResultsAfterReturn = manager.rowCount() == 60 && manager.allPulled() && manager.totalRecordingCount() == 60;
        // Set last, so that the loop below can't end before the outcome is stored.
        checked = true;
    });
    std::thread worker([&] {
        manager.loadAll();
        probe.post();
    });
    // The main thread keeps reading the model while the worker reads the folders.
    int reads = 0;
    while (!checked) {
        for (int row = 0; row < manager.rowCount(); ++row)
            reads += manager.data(manager.index(row), HistoryManager::IdRole).toString().isEmpty() ? 0 : 1;
        // The probe's event is delivered here, so without this call the loop would never end.
        QCoreApplication::processEvents();
    }
    // The worker uses manager and probe, both locals, so it must have finished before the test
    // leaves this scope.
    worker.join();
    EXPECT_GT(reads, 0);
    EXPECT_TRUE(sawResultsAfterReturn);
    EXPECT_EQ(manager.rowCount(), 60);
    EXPECT_EQ(listedNames(manager).last(), "1700000000");
    // The full load gave the rows new ids while the selected id still comes from the first page,
    // so no row matches it.
    for (const Recording& r : manager.recordings())
        EXPECT_NE(manager.selectedRecordingID(), r.id);

    // Opened again: one page, and the list may load on as at the first opening.
    manager.loadFirstPage();
    EXPECT_EQ(manager.rowCount(), 50);
    EXPECT_FALSE(manager.allPulled());
    // Opening again selects the first row anew, which replaces the outdated id.
    EXPECT_TRUE(waitForSelection(manager, "999999999"));
    manager.loadAll();
    EXPECT_EQ(manager.rowCount(), 60);
    EXPECT_TRUE(manager.allPulled());
}

TEST_F(HistoryTest, FullLoadInTheBackground)
{
    addRecording("1700000002");
    addRecording("1700000001");
    HistoryManager manager;
    manager.loadFirstPage();
    manager.loadAllInBackground();
    // loadAllInBackground may return before the rows are in, so the test waits for the flag that
    // marks a finished load.
    ASSERT_TRUE(waitFor([&] { return manager.allPulled(); }));
    EXPECT_EQ(manager.rowCount(), 2);
    EXPECT_EQ(manager.totalRecordingCount(), 2);
}

TEST_F(HistoryTest, AudioFileChoiceAndFolderWithSpaces)
{
    TempFolder spaced;
    const QString location = QDir(spaced.path()).filePath("my documents");
    // Has to come before the recordings are written, as their folder is worked out from this
    // setting.
    UserDefaults::current().setValue(SettingsKey::appFolderDirectory, location);
    const QString both = addRecording("1700000002");
    writeAll(QDir(both).filePath("output.wav"), "");
    writeAll(QDir(both).filePath("output-converted.wav"), "");
    const QString neither = addRecording("1700000001");

    const auto a = HistoryManager::loadRecording(both);
    const auto b = HistoryManager::loadRecording(neither);
    ASSERT_TRUE(a && b);
    // With both files present the converted one is chosen.
    EXPECT_EQ(a->audioPath, QDir(both).filePath("output-converted.wav"));
    // Neither file exists here, yet the path names output.wav: a filled audioPath doesn't prove
    // that there is audio.
    EXPECT_EQ(b->audioPath, QDir(neither).filePath("output.wav"));
    EXPECT_TRUE(a->folderPath.contains("my documents"));
    EXPECT_EQ(HistoryManager::loadRecording(QDir(recordingsFolder()).filePath("missing")), std::nullopt);

    HistoryManager manager;
    manager.loadFirstPage();
    EXPECT_EQ(listedNames(manager), (QStringList{"1700000002", "1700000001"}));
}

TEST_F(HistoryTest, UnlistableFolderGivesAnEmptyList)
{
    addRecording("1700000001");
    HistoryManager manager;
    manager.loadFirstPage();
    ASSERT_EQ(manager.totalRecordingCount(), 1);
    const QString path = recordingsFolder();
    ASSERT_TRUE(QDir(path).removeRecursively());
    // A plain file in the folder's place makes the listing fail whatever rights the test runs
    // with.
    writeAll(path, "a file where the folder belongs");
    manager.loadAll();
    EXPECT_EQ(manager.rowCount(), 0);
    // The rows go, but a failed listing leaves the total at its last value. The load still counts
    // as complete, so the list has no reason to ask for more.
    EXPECT_EQ(manager.totalRecordingCount(), 1);
    EXPECT_TRUE(manager.allPulled());
}

TEST_F(HistoryTest, ShiftClickRanges)
{
    // Names fall as i rises and the list sorts from high to low, so the numbers in the table can
    // be used as row positions.
    for (int i = 0; i < 10; ++i)
        addRecording(QString::number(1700000009 - i)); // list position i
    HistoryManager manager;
    manager.loadFirstPage();
    ASSERT_TRUE(waitForSelection(manager, "1700000009"));
    const auto& list = manager.recordings();
    // One id stands in for every -1, so the stale entry compares equal between the selected and
    // the expected list.
    const QUuid stale = QUuid::createUuid();

    struct Case {
        const char* name;
        QList<int> selected; // -1: an identifier not in the list
        int clicked;
        QList<int> expected;
    };
    // The range runs from the clicked row to the selected row furthest down, in whatever order the
    // ids were picked: {5, 2} with a click on 8 adds 6, 7 and 8 but not 3 and 4. Rows not yet
    // selected are appended in list order, so {2, 5} with a click on 0 becomes 2, 5, 0, 1, 3, 4.
    // An id that is no longer listed anchors at row 0.
    const std::vector<Case> cases = {
        {"empty selection", {}, 3, {3}},
        {"below the anchor", {2, 5}, 8, {2, 5, 6, 7, 8}},
        {"above the anchor", {2, 5}, 0, {2, 5, 0, 1, 3, 4}},
        {"anchor is the lowest selected", {5, 2}, 8, {5, 2, 6, 7, 8}},
        {"stale selection anchors at the top", {-1}, 2, {-1, 0, 1, 2}},
    };
    auto ids = [&](const QList<int>& positions) {
        QList<QUuid> out;
        for (int p : positions)
            out.append(p < 0 ? stale : list[p].id);
        return out;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A shift-click extends the set of selected ids and nothing else: the recording on show,
        // its segments and the notices must come out as they were.
        const auto selectedBefore = manager.selectedRecordingID();
        const auto segmentsBefore = manager.selectedRecordingSegments().size();
        posted.clear();
        manager.setSelectedRecordingIDs(ids(c.selected));
        manager.select(list[c.clicked], true);
        // Every expected list differs from its input, so a difference shows that the queued
        // selection has run.
        ASSERT_TRUE(waitFor([&] { return manager.selectedRecordingIDs() != ids(c.selected); }));
        EXPECT_EQ(manager.selectedRecordingIDs(), ids(c.expected));
        EXPECT_EQ(manager.selectedRecordingID(), selectedBefore);
        EXPECT_EQ(manager.selectedRecording()->metadata.result, "1700000009");
        EXPECT_EQ(manager.selectedRecordingSegments().size(), segmentsBefore);
        EXPECT_TRUE(posted.isEmpty());
        // The role follows the set of selected ids, so the clicked row is marked although another
        // recording is on show.
        EXPECT_EQ(manager.data(manager.index(c.clicked), HistoryManager::SelectedRole), true);
    }

    // Selecting a recording that is not listed (or in an empty list) changes nothing.
    Recording outsider = list[0];
    // Same content under an unknown id, which shows that the lookup goes by id.
    outsider.id = QUuid::createUuid();
    manager.select(outsider, false);
    // Nothing should happen, so there is no condition to wait for; the pause gives a queued
    // selection time to show itself.
    testsupport::spin(std::chrono::milliseconds(20));
    EXPECT_EQ(manager.selectedRecording()->id, list[0].id);
    HistoryManager empty;
    empty.select(outsider, false);
    empty.selectFirst();
    testsupport::spin(std::chrono::milliseconds(20));
    EXPECT_EQ(empty.selectedRecording(), std::nullopt);
    EXPECT_TRUE(empty.selectedRecordingIDs().isEmpty());
}

// A number saved twice: the sidebar's names take the last entry.
TEST_F(HistoryTest, SpeakerNamesLastEntryOfANumberHolds)
{
    addRecording("1700000001",
                 R"({"speakers":[{"name":"A","number":0},{"name":"B","number":1},{"name":"C","number":0}]})");
    HistoryManager manager;
    manager.loadFirstPage();
    // This meta.json has no result to look for, so the wait takes whichever recording gets
    // selected; there is just one.
    ASSERT_TRUE(waitFor([&] { return manager.selectedRecording().has_value(); }));
    const QMap<std::int64_t, QString> expected{{0, "C"}, {1, "B"}};
    EXPECT_EQ(manager.selectedRecordingSpeakerNames(), expected);
}

TEST(HistoryGroups, SegmentGroupingTable)
{
    using S = Segment;
    struct Case {
        const char* name;
        QList<S> segments;
        QList<std::pair<QString, std::pair<float, float>>> groups; // text, start/end
    };
    // A group ends when the speaker changes, or when it has run longer than 10 s and its text ends
    // a sentence. A length of 10 joins on and 10.5 closes. "Long. " ends in a blank and stays
    // open, and its own blank plus the joining one give two. Appended text loses spaces and tabs
    // at its edges but keeps a line break.
    const std::vector<Case> cases = {
        {"speakers split", {S{"One.", 0, 4, 0.f, 0}, S{"Two.", 4, 8, 0.f, 1}}, {{"One.", {0, 4}}, {"Two.", {4, 8}}}},
        {"no speakers join", {S{"One.", 0, 4}, S{"Two.", 4, 8}}, {{"One. Two.", {0, 8}}}},
        {"exactly 10 s does not close",
         {S{"Long.", 0, 10, 0.f, 0}, S{"Next.", 10, 12, 0.f, 0}},
         {{"Long. Next.", {0, 12}}}},
        {"10.5 s closes",
         {S{"Long.", 0, 10.5f, 0.f, 0}, S{"Next.", 10.5f, 12, 0.f, 0}},
         {{"Long.", {0, 10.5f}}, {"Next.", {10.5f, 12}}}},
        {"trailing space does not close",
         {S{"Long. ", 0, 10.5f, 0.f, 0}, S{"Next.", 10.5f, 12, 0.f, 0}},
         {{"Long.  Next.", {0, 12}}}},
        {"question closes a long run",
         {S{"Why", 0, 6}, S{"not?", 6, 11}, S{"Then", 11, 12}},
         {{"Why not?", {0, 11}}, {"Then", {11, 12}}}},
        {"absent and present speakers differ", {S{"a", 0, 1}, S{"b", 1, 2, 0.f, 0}}, {{"a", {0, 1}}, {"b", {1, 2}}}},
        {"joined text trimmed of blanks only", {S{"a", 0, 1}, S{"\t b \n", 1, 2}}, {{"a b \n", {0, 2}}}},
        {"end is the last segment's", {S{"a", 0, 5}, S{"b", 3, 4}}, {{"a b", {0, 4}}}},
        {"none", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QList<HistorySegment> groups = groupSegments(c.segments);
        // Must stop the test on a mismatch, as the loop below indexes both lists with the same
        // position.
        ASSERT_EQ(groups.size(), c.groups.size());
        qsizetype members = 0;
        for (qsizetype i = 0; i < groups.size(); ++i) {
            EXPECT_EQ(groups[i].text, c.groups[i].first);
            EXPECT_FLOAT_EQ(groups[i].start, c.groups[i].second.first);
            // The end is taken from the last segment even if an earlier one ran longer: 0-5
            // followed by 3-4 gives 4.
            EXPECT_FLOAT_EQ(groups[i].end, c.groups[i].second.second);
            EXPECT_EQ(groups[i].speaker, groups[i].segments.first().speaker);
            members += groups[i].segments.size();
        }
        // The member counts add up to the input, so no segment was dropped or put into two groups.
        EXPECT_EQ(members, c.segments.size());
    }
}

TEST_F(HistoryTest, DeleteSelectedCountsOnlySuccessfulDeletions)
{
    for (int i = 0; i < 4; ++i)
        addRecording(QString::number(1700000003 - i));
    HistoryManager manager;
    manager.loadFirstPage();
    ASSERT_TRUE(waitForSelection(manager, "1700000003"));
    // A copy, because the deletion changes the manager's own list and the ids and paths are needed
    // afterwards.
    const QList<Recording> list = manager.recordings();
    manager.setSelectedRecordingIDs({list[0].id, list[1].id, list[2].id});
    // The second folder turns into a plain file: listing it fails, also for root.
    ASSERT_TRUE(QDir(list[1].folderPath).removeRecursively());
    writeAll(list[1].folderPath, "not a folder");

    testsupport::LogCapture log(QtCriticalMsg);
    const DeletionResult result = manager.deleteSelectedRecordings();
    // Copied right after the call, so the count below covers the deletion alone.
    const QStringList errors = log.lines;

    // One failure doesn't stop the run: the third folder is still deleted, the failed id is
    // reported and its row stays. The total drops by the two that worked, from 4 to 2.
    EXPECT_EQ(result.deleted, 2);
    EXPECT_EQ(result.failed, QList<QUuid>{list[1].id});
    EXPECT_FALSE(QFileInfo::exists(list[0].folderPath));
    EXPECT_FALSE(QFileInfo::exists(list[2].folderPath));
    EXPECT_EQ(listedNames(manager), (QStringList{"1700000002", "1700000000"}));
    EXPECT_EQ(manager.totalRecordingCount(), 2);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(
        errors[0].startsWith("Could not delete item for ID " + list[1].id.toString(QUuid::WithoutBraces).toUpper()));
    // The selection moves to the first row left, here the recording that could not be deleted.
    EXPECT_TRUE(waitForSelection(manager, "1700000002"));
    // Deleting a selection sends no deletion notice, unlike deleting a single recording by its
    // path.
    EXPECT_FALSE(posted.contains("recordingDeleted"));

    // Nothing selected that is still listed: nothing deleted, count unchanged.
    manager.setSelectedRecordingIDs({});
    EXPECT_EQ(manager.deleteSelectedRecordings().deleted, 0);
    EXPECT_EQ(manager.totalRecordingCount(), 2);
}

TEST_F(HistoryTest, DeleteOneRecording)
{
    addRecording("1700000002");
    addRecording("1700000001");
    HistoryManager manager;
    manager.loadFirstPage();
    ASSERT_TRUE(waitForSelection(manager, "1700000002"));
    posted.clear();

    ASSERT_TRUE(manager.deleteRecording(manager.recordings()[0].folderPath));
    // The notice arrives during the call; the selection of the next recording comes on a later
    // turn, so its notice is not here yet.
    EXPECT_EQ(posted, QStringList{"recordingDeleted"});
    EXPECT_EQ(listedNames(manager), QStringList{"1700000001"});
    EXPECT_TRUE(waitForSelection(manager, "1700000001"));
    EXPECT_EQ(manager.totalRecordingCount(), 2); // single deletions leave the count

    const Recording only = manager.recordings()[0];
    ASSERT_TRUE(QDir(only.folderPath).removeRecursively());
    writeAll(only.folderPath, "not a folder");
    posted.clear();
    // A failed deletion returns false, sends no notice and keeps the row, so the list still
    // matches the disk.
    EXPECT_FALSE(manager.deleteRecording(only.folderPath));
    EXPECT_TRUE(posted.isEmpty());
    EXPECT_EQ(manager.rowCount(), 1);

    QFile::remove(only.folderPath);
    // The folder comes back empty, without a meta.json, and can still be deleted: the deletion
    // works from the path alone.
    QDir().mkpath(only.folderPath);
    ASSERT_TRUE(manager.deleteRecording(only.folderPath));
    EXPECT_EQ(manager.rowCount(), 0);
    testsupport::spin(std::chrono::milliseconds(20));
    EXPECT_EQ(manager.selectedRecordingID(), only.id); // the old selection stays
}

TEST_F(HistoryTest, SaveSpeakerNamesRewritesOnlySpeakers)
{
    // unknownKey stands for a field the program does not know, and the speakers key is missing so
    // that the save has to add it.
    const QString path = addRecording("1700000001",
                                      R"({"result":"r","unknownKey":[1],"segments":[)"
                                      R"({"text":"Hi.","start":0,"end":1,"speaker":0},)"
                                      R"({"text":"Yo.","start":1,"end":2,"speaker":1}]})");
    HistoryManager manager;
    manager.loadFirstPage();
    ASSERT_TRUE(waitFor([&] { return manager.selectedRecording().has_value(); }));
    EXPECT_EQ(manager.selectedRecordingSegments().size(), 2);

    // The names are only held in the manager until the save writes them to the file.
    manager.setSelectedRecordingSpeakerName(0, "Ann");
    manager.setSelectedRecordingSpeakerName(1, "Bo");
    ASSERT_TRUE(manager.saveSelectedSpeakerNames());
    // The file is read back as plain JSON, because a read through RecordingMetadata would hide
    // unknown keys and fill in defaults.
    const auto json = nlohmann::json::parse(readAll(QDir(path).filePath("meta.json")).toStdString());
    EXPECT_EQ(json["unknownKey"], nlohmann::json::array({1}));
    EXPECT_FALSE(json.contains("modelKey")); // nothing filled in by the reader is written back
    EXPECT_EQ(json["speakers"].size(), 2u);
    EXPECT_EQ(manager.selectedRecording()->metadata.speakers.size(), 2);
    // The listed and the selected recording are separate copies, and the save has to update both.
    EXPECT_EQ(manager.recordings()[0].metadata.speakers, manager.selectedRecording()->metadata.speakers);
    EXPECT_EQ(manager.selectedRecordingSpeakerNames().value(1), "Bo");

    // A file that no longer holds an object is left alone and the old names stay.
    writeAll(QDir(path).filePath("meta.json"), "[]");
    // Installed after the successful save, so the one line counted below belongs to the failed
    // one.
    testsupport::LogCapture log(QtCriticalMsg);
    manager.setSelectedRecordingSpeakerName(1, "Changed");
    EXPECT_FALSE(manager.saveSelectedSpeakerNames());
    const QStringList errors = log.lines;
    EXPECT_EQ(readAll(QDir(path).filePath("meta.json")), "[]");
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].startsWith("Could not save recording metadata file"));
    // The typed name stays for another try and the error is there to show; the list
    // and the selected recording keep the names last written.
    EXPECT_EQ(manager.selectedRecordingSpeakerNames().value(1), "Changed");
    EXPECT_FALSE(manager.speakerNamesError().isEmpty());
    EXPECT_EQ(manager.selectedRecording()->metadata.speakers.value(1).name, "Bo");
    EXPECT_EQ(manager.recordings()[0].metadata.speakers, manager.selectedRecording()->metadata.speakers);

    // A save that works again clears the error.
    writeAll(QDir(path).filePath("meta.json"), R"({"result":"r"})");
    EXPECT_TRUE(manager.saveSelectedSpeakerNames());
    EXPECT_TRUE(manager.speakerNamesError().isEmpty());
    EXPECT_EQ(manager.selectedRecording()->metadata.speakers.value(1).name, "Changed");
}

TEST_F(HistoryTest, SpeakerProfileNamesMustBeSafeFileNames)
{
    const QString speakers = speakersFolderPath();
    writeAll(QDir(speakers).filePath("Ann.speaker"), "p");
    // Lies in the app folder itself and not among the speakers, as the target for "../outside"
    // below.
    writeAll(QDir(appFolderPath()).filePath("outside.speaker"), "p");
    EXPECT_TRUE(HistoryManager::speakerProfileExists("Ann"));
    EXPECT_FALSE(HistoryManager::speakerProfileExists("Bo"));
    // Either kind of slash, a leading dot, a control character or an empty name makes the answer
    // false before it can count as a profile of that name.
    for (const QString& name : QStringList{"../outside", "a/b", "a\\b", ".Ann", "", "An\nn", QString("Ann") + QChar(0)})
        EXPECT_FALSE(HistoryManager::speakerProfileExists(name)) << name.toStdString();
}

TEST_F(HistoryTest, SavedRecordingIsReplacedOrInsertedFirst)
{
    const QString listed = addRecording("1700000001");
    HistoryManager manager; // the window has not been opened
    // The manager handles the notice during the emit, so the row can be checked straight away
    // while its selection still has to be waited for.
    emit Notifications::hub().recordingSaved(listed);
    EXPECT_EQ(manager.rowCount(), 1);
    ASSERT_TRUE(waitForSelection(manager, "1700000001"));
    EXPECT_EQ(posted, QStringList{"recordingSelected"});
    const QUuid selected = *manager.selectedRecordingID();

    QSignalSpy changed(&manager, &QAbstractItemModel::dataChanged);
    // The trailing slash must not make it another folder: the row is replaced in place with one
    // dataChanged and no second row appears.
    emit Notifications::hub().recordingSaved(listed + "/");
    EXPECT_EQ(manager.rowCount(), 1);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(manager.selectedRecordingID(), selected);
    // The replaced row has a new id while the selection keeps the old one, so the two no longer
    // match after a save of the same recording.
    EXPECT_NE(manager.recordings()[0].id, selected);

    QSignalSpy inserted(&manager, &QAbstractItemModel::rowsInserted);
    const QString fresh = addRecording("1700000002");
    emit Notifications::hub().recordingSaved(fresh);
    EXPECT_EQ(inserted.count(), 1);
    // A new recording goes to the top and is selected, even though another one was selected
    // before.
    EXPECT_EQ(listedNames(manager), (QStringList{"1700000002", "1700000001"}));
    EXPECT_TRUE(waitForSelection(manager, "1700000002"));

    // A folder without a meta.json and an empty path are both ignored, so the row count stays at
    // 2.
    const QString noMeta = QDir(recordingsFolder()).filePath("1700000003");
    QDir().mkpath(noMeta);
    emit Notifications::hub().recordingSaved(noMeta);

    emit Notifications::hub().recordingSaved(QString());
    EXPECT_EQ(manager.rowCount(), 2);
    // No page was loaded in this test, and saved recordings add rows without touching the total.
    EXPECT_EQ(manager.totalRecordingCount(), 0);
}

TEST_F(HistoryTest, SpeakerRowsAndNamesWrittenBack)
{
    // Speakers appear out of order and twice, one segment has none, and number 9 has a saved name
    // but no segment, so that each of these cases can be told apart below.
    const QString path = addRecording("1700000001",
                                      R"({"result":"r","segments":[)"
                                      R"({"text":"a","start":0,"end":1,"speaker":2},)"
                                      R"({"text":"b","start":1,"end":2,"speaker":0},)"
                                      R"({"text":"c","start":2,"end":3,"speaker":2},)"
                                      R"({"text":"d","start":3,"end":4},)"
                                      R"({"text":"e","start":4,"end":5,"speaker":1}],)"
                                      R"("speakers":[{"name":"Ann","number":0},{"name":"Kept","number":9}]})");
    HistoryManager manager;
    manager.loadFirstPage();
    ASSERT_TRUE(waitFor([&] { return manager.selectedRecording().has_value(); }));
    RecordingSpeakerModel* speakers = manager.speakers();
    // There is one row for each number found in the segments, sorted: 2, 0, 2, none, 1 gives 0, 1,
    // 2. Number 9 has no segment and so no row.
    ASSERT_EQ(speakers->rowCount(), 3);
    QStringList labels, names;
    for (int row = 0; row < 3; ++row) {
        labels << speakers->data(speakers->index(row), RecordingSpeakerModel::LabelRole).toString();
        names << speakers->data(speakers->index(row), RecordingSpeakerModel::NameRole).toString();
    }
    EXPECT_EQ(labels, (QStringList{"Speaker 0", "Speaker 1", "Speaker 2"}));
    EXPECT_EQ(names, (QStringList{"Ann", "", ""})); // no name: the field shows its placeholder

    // The segment groups name saved speakers.
    HistorySegmentModel* segments = manager.segments();
    // No two neighbouring segments share a speaker, so none are joined and the five groups match
    // the five segments.
    ASSERT_EQ(segments->rowCount(), 5);
    EXPECT_EQ(segments->data(segments->index(1), HistorySegmentModel::SpeakerNameRole), "Ann");
    // Without a saved name the group shows the numbered label, while the name field in the speaker
    // rows stays empty.
    EXPECT_EQ(segments->data(segments->index(0), HistorySegmentModel::SpeakerNameRole), "Speaker 2");
    EXPECT_EQ(segments->data(segments->index(3), HistorySegmentModel::HasSpeakerRole), false);

    // Typing goes into the map; a cleared name stays as an empty one; a number without a
    // row is written back.
    speakers->setNameAt(0, "");
    speakers->setData(speakers->index(2), "Cy", RecordingSpeakerModel::NameRole);
    ASSERT_TRUE(manager.saveSelectedSpeakerNames());
    QFile f(QDir(path).filePath("meta.json"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const auto json = nlohmann::json::parse(f.readAll().toStdString());
    // Entries come out ordered by number. Speaker 1 has no entry because no name was ever given,
    // whereas the cleared name of speaker 0 is kept as an empty string.
    EXPECT_EQ(json["speakers"],
              nlohmann::json::parse(R"([{"name":"","number":0},{"name":"Cy","number":2},)"
                                    R"({"name":"Kept","number":9}])"));
    EXPECT_EQ(segments->data(segments->index(0), HistorySegmentModel::SpeakerNameRole), "Cy");
}

// A run that ended mid-dictation leaves output.wav without meta.json: at the next start
// each such folder with audio gets a record of its own and is listed; the rest is left.
namespace {

// The canonical 44-byte header of 16-bit mono 16 kHz PCM announcing dataBytes of samples.
QByteArray canonicalWavHeader(uint32_t dataBytes)
{
    QByteArray header;
    QDataStream out(&header, QIODevice::WriteOnly);
    // WAV numbers are little-endian and QDataStream writes big-endian unless told otherwise.
    out.setByteOrder(QDataStream::LittleEndian);
    // writeRawData puts out just these bytes; streaming a char pointer with << would add a length
    // in front.
    out.writeRawData("RIFF", 4);
    // The RIFF size counts everything after its own first eight bytes: 44 - 8 = 36 bytes of header
    // plus the samples.
    out << quint32(36 + dataBytes);
    out.writeRawData("WAVEfmt ", 8);
    // Format block length 16, PCM, one channel, 16000 samples a second, 16000 * 2 = 32000 bytes a
    // second, 2 bytes a sample, 16 bits.
    out << quint32(16) << quint16(1) << quint16(1) << quint32(16000) << quint32(32000) << quint16(2) << quint16(16);
    out.writeRawData("data", 4);
    out << quint32(dataBytes);
    return header;
}

} // namespace

TEST_F(HistoryTest, InterruptedRecordingsWithAudioAreListedAtStart)
{
    QDir().mkpath(recordingsFolder());
    const QDir root(recordingsFolder());
    // No value makes a folder without an output.wav, which differs from one whose file is there
    // but holds no samples.
    const auto makeFolder = [&](const QString& name, const std::optional<QByteArray>& wav) {
        QDir().mkpath(root.filePath(name));
        if (wav)
            writeAll(root.filePath(name + "/output.wav"), *wav);
    };
    // Two bytes a sample, so 24000 samples make 48000 bytes and, at 16 kHz, 1.5 s.
    const auto pcm
        = [](int samples) { return canonicalWavHeader(uint32_t(samples * 2)) + QByteArray(samples * 2, '\x01'); };
    makeFolder("1700000000", pcm(24000)); // 1.5 s
    makeFolder("1700000100", std::nullopt); // no audio at all
    makeFolder("1700000200", QByteArray("plain text, not a wave file"));
    makeFolder("1700000300", pcm(0)); // a header and no samples
    // A growing file killed between appends: its header counts what surely is on disk.
    makeFolder("1700000400", canonicalWavHeader(3200) + QByteArray(32000, '\x01'));
    makeFolder("scratch", pcm(16000)); // no start in the name: the file's time stands in
    const QString finished = addRecording("1700000500");
    // Kept as raw bytes, so even a rewrite with the same meaning but another layout would be
    // noticed.
    const QByteArray finishedMeta = readAll(QDir(finished).filePath("meta.json"));

    HistoryManager manager;
    const QStringList recovered = manager.recoverInterruptedRecordings();
    EXPECT_EQ(recovered.size(), 3) << recovered.join(", ").toStdString();

    struct Case {
        const char* folder;
        bool listed;
        std::int64_t duration;
        QString datetime;
    };
    // The expected datetime is the audio file's modification time in UTC, to the second, as
    // "scratch" can't be read as a start time.
    const QString fileTime
        = QFileInfo(root.filePath("scratch/output.wav")).lastModified().toUTC().toString("yyyy-MM-ddTHH:mm:ss");
    for (const Case& c :
         {Case{"1700000000", true, 1500, "2023-11-14T22:13:20"}, Case{"1700000100", false, 0, {}},
          Case{"1700000200", false, 0, {}}, Case{"1700000300", false, 0, {}},
          Case{"1700000400", true, 100, "2023-11-14T22:20:00"}, Case{"scratch", true, 1000, fileTime}}) {
        SCOPED_TRACE(c.folder);
        const QString meta = root.filePath(QString::fromLatin1(c.folder) + "/meta.json");
        EXPECT_EQ(QFileInfo::exists(meta), c.listed);
        if (!c.listed)
            continue;
        const RecordingMetadata record = RecordingMetadata::fromBytes(readAll(meta));
        // Nothing was transcribed, so both texts are empty, yet the record is complete enough to
        // be listed.
        EXPECT_EQ(record.result, "");
        EXPECT_EQ(record.rawResult, "");
        EXPECT_EQ(record.datetime, c.datetime);
        EXPECT_NEAR(double(record.duration), double(c.duration), 1.0);
    }
    EXPECT_EQ(readAll(QDir(finished).filePath("meta.json")), finishedMeta) << "a finished recording is untouched";

    manager.loadFirstPage();
    // The three recovered recordings and the finished one; the folders without usable audio got no
    // meta.json and stay out of the list.
    EXPECT_EQ(manager.count(), 4);
    EXPECT_TRUE(manager.recoverInterruptedRecordings().isEmpty()) << "once listed, a folder is a recording";
}

// The History window's list starts the full load as soon as its last row shows, which can
// be before a selection asked for lands: it still lands, on the same recording's new row.
TEST_F(HistoryTest, ASelectionAskedForBeforeAReloadLandsOnTheSameRecording)
{
    addRecording("1700000000");
    addRecording("1700000100");
    HistoryManager manager;
    manager.loadFirstPage();
    ASSERT_TRUE(waitForSelection(manager, "1700000100"));
    // Row 1 is the older recording, as the list sorts from high to low. The row number is turned
    // into a recording now but takes effect later.
    manager.select(1, false); // lands a main-queue turn later
    manager.loadAll(); // new rows, new ids, before the selection runs
    ASSERT_TRUE(waitForSelection(manager, "1700000000"));
    // The id must belong to the rows made by the reload: the id row 1 had before it is no longer
    // listed and could not be found at 1. An empty selection passes an empty string, so the check
    // fails without first() being called on an empty list.
    EXPECT_EQ(manager.rowOf(manager.selectedRecordingIDs().isEmpty()
                                ? QString()
                                : manager.selectedRecordingIDs().first().toString(QUuid::WithoutBraces)),
              1);
    EXPECT_EQ(manager.data(manager.index(1), HistoryManager::SelectedRole).toBool(), true);
}
