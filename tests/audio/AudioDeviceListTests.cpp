// The input device list changes only the rows that differ from what the sound server
// reports: a device that stays keeps its row, no change resets the list.
#include "audio/AudioDeviceList.h"
#include "platform/audio/FakeAudio.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

// One channel by default, which is enough to be listed; 0 makes a device that the list leaves out.
AudioDevice input(quint32 id, const char* uniqueID, const char* name, int channels = 1)
{
    return AudioDevice{id, QString::fromLatin1(uniqueID), QString::fromLatin1(name), channels, 48000};
}

// Goes through the model's rows and role, as a view does, and not through devices().
QStringList uniqueIDs(const AudioDeviceList& list)
{
    QStringList ids;
    for (int row = 0; row < list.rowCount(); ++row)
        ids << list.index(row).data(AudioDeviceList::UniqueIDRole).toString();
    return ids;
}

} // namespace

TEST(AudioDeviceList, OnlyTheRowsThatDifferChange)
{
    const AudioDevice a = input(1, "a", "Built-in Audio");
    const AudioDevice b = input(2, "b", "USB Microphone");
    const AudioDevice c = input(3, "c", "Headset");
    // Same id and unique ID with another name, so the list has to report a changed row and not a
    // removal and an insertion.
    AudioDevice renamedB = b;
    renamedB.name = QStringLiteral("USB Microphone (2)");
    struct Case {
        const char* what;
        QList<AudioDevice> before;
        QList<AudioDevice> after;
        int inserted, removed, moved, changed;
    };
    // The numbers are signals expected from the second load, one for each row: going from a and b
    // to c alone takes two removals and one insertion, not one removal of a range. A swap counts
    // as a single move.
    const Case cases[] = {
        {"the same devices", {a, b}, {a, b}, 0, 0, 0, 0},
        {"one plugged in at the end", {a, b}, {a, b, c}, 1, 0, 0, 0},
        {"one plugged in at the top", {a, b}, {c, a, b}, 1, 0, 0, 0},
        {"one unplugged", {a, b, c}, {a, c}, 0, 1, 0, 0},
        {"one renamed", {a, b}, {a, renamedB}, 0, 0, 0, 1},
        {"two swapped", {a, b}, {b, a}, 0, 0, 1, 0},
        {"all replaced", {a, b}, {c}, 1, 2, 0, 0},
        {"none left", {a, b}, {}, 0, 2, 0, 0},
        {"first ones", {}, {a, b}, 2, 0, 0, 0},
        {"a monitor without channels is left out", {a}, {a, input(9, "m", "Monitor", 0)}, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeAudioDeviceControl control;
        AudioDeviceList list(control);
        control.sources = c.before;
        list.loadDevices();
        // A persistent index follows its row through moves and turns invalid when the row is
        // removed, which makes it a witness for rows that were kept.
        QList<QPersistentModelIndex> kept;
        for (int row = 0; row < list.rowCount(); ++row)
            kept << QPersistentModelIndex(list.index(row));
        // The spies are attached after the first load, so they count only what the second one
        // does.
        QSignalSpy resets(&list, &QAbstractItemModel::modelReset);
        QSignalSpy inserted(&list, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&list, &QAbstractItemModel::rowsRemoved);
        QSignalSpy moved(&list, &QAbstractItemModel::rowsMoved);
        QSignalSpy changed(&list, &QAbstractItemModel::dataChanged);
        QSignalSpy counts(&list, &AudioDeviceList::countChanged);

        control.sources = c.after;
        list.loadDevices();

        QStringList expected;
        for (const AudioDevice& d : c.after)
            if (d.channels >= 1)
                expected << d.uniqueID;
        EXPECT_EQ(uniqueIDs(list), expected);
        EXPECT_EQ(list.devices().size(), expected.size());
        for (int row = 0; row < list.rowCount(); ++row)
            EXPECT_EQ(list.index(row).data(AudioDeviceList::NameRole).toString(), list.devices()[row].name);
        EXPECT_EQ(resets.count(), 0);
        EXPECT_EQ(inserted.count(), c.inserted);
        EXPECT_EQ(removed.count(), c.removed);
        EXPECT_EQ(moved.count(), c.moved);
        EXPECT_EQ(changed.count(), c.changed);
        // At most one signal for a load, however many rows come or go: "none left" removes two
        // rows and gives one, a swap gives none.
        EXPECT_EQ(counts.count(), c.before.size() != expected.size() ? 1 : 0);
        // A device that stays is still at the row a view held for it.
        for (const QPersistentModelIndex& index : kept)
            if (index.isValid())
                EXPECT_TRUE(expected.contains(index.data(AudioDeviceList::UniqueIDRole).toString()));
        // The loop above skips invalid indexes, so a row removed and inserted again would slip
        // through it. Counting closes that gap: from a, b, c to a, c, two of the three indexes
        // must still be valid.
        const int staying = int(std::count_if(c.before.begin(), c.before.end(),
                                              [&](const AudioDevice& d) { return expected.contains(d.uniqueID); }));
        EXPECT_EQ(int(std::count_if(kept.begin(), kept.end(), [](const auto& i) { return i.isValid(); })), staying);
    }
}
