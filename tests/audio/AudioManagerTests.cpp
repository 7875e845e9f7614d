/*
 * Drives an AudioManager through the fixture's fakes and reads back what reached them: `control`
 * logs volume and mute writes and holds the sink and sources, `sounds` logs what was played. Fades
 * run over time, so a test starts one, pumps events with waitForRest or a fixed spin, and only
 * then looks at the log. The logs grow through a whole test, so a second phase either clears them
 * or expects the entries of both phases. Settings are changed before the call that should obey
 * them.
 */
#include "RecorderFixture.h"

#include <QFile>
#include <QSignalSpy>

class AudioManagerTest : public AudioFixture {
protected:
    // The log mixes the writes of all channels; this keeps one channel's values in the order they
    // were written, so an index in the result is a step of the fade.
    std::vector<float> writesOf(int channel) const
    {
        std::vector<float> out;
        for (const auto& [c, v] : control.volumeWrites)
            if (c == channel)
                out.push_back(v);
        return out;
    }
    void waitForRest()
    {
        // ASSERT_ macros return from the function they stand in, so the helper has to be void, and
        // a timeout ends the helper rather than the test that called it.
        ASSERT_TRUE(
            testsupport::waitFor([&] { return manager->fadeState() == FadeState::atRest; }, std::chrono::seconds(5)));
    }
};

TEST_F(AudioManagerTest, DuckingFadesDownMutesAndComesBackExactly)
{
    manager->muteOutput();
    // Checked before any event is pumped: the state has to change inside muteOutput itself.
    EXPECT_EQ(manager->fadeState(), FadeState::fadeOut);
    waitForRest();
    const auto down = writesOf(0);
    // 50 steps and the starting level make 51 writes. Write i is 0.8 * (1 - i / 50), so write 1 is
    // 0.784 and write 49 is 0.016.
    ASSERT_EQ(down.size(), 51u);
    EXPECT_FLOAT_EQ(down[0], 0.8f);
    EXPECT_NEAR(down[1], 0.784f, 1e-6);
    EXPECT_NEAR(down[49], 0.016f, 1e-6);
    // Compared exactly, since the last write must be zero and not a rounding remainder.
    EXPECT_EQ(down[50], 0.0f);
    EXPECT_EQ(writesOf(1).front(), 0.6f); // each channel keeps its own level
    EXPECT_TRUE(control.sink->mute);
    EXPECT_FLOAT_EQ(manager->originalVolume(), 0.8f);

    // Only the volume log is cleared. The mute log is kept, so the last check of this test sees
    // the mute and the unmute together.
    control.volumeWrites.clear();
    manager->unmuteOutput();
    EXPECT_FALSE(control.sink->mute); // unmuted before the first step
    waitForRest();
    const auto up = writesOf(0);
    ASSERT_EQ(up.size(), 51u);
    EXPECT_EQ(up[0], 0.0f);
    EXPECT_NEAR(up[1], 0.016f, 1e-6);
    // Exact again: the end of the fade has to put back the saved levels themselves, not the sum of
    // 50 rounded steps.
    EXPECT_EQ(control.sink->volumes, (QVector<float>{0.8f, 0.6f}));
    EXPECT_EQ(control.muteWrites, (std::vector<bool>{true, false}));
}

TEST_F(AudioManagerTest, UnmuteDuringAFadeOutStopsItAndRestoresTheSavedVolume)
{
    manager->muteOutput();
    // Has to end while the fade is still running; if the fade finished within it, a mute write of
    // true would come first.
    testsupport::spin(std::chrono::milliseconds(200));
    manager->unmuteOutput();
    waitForRest();
    // Gives a step left over from the stopped fade-out time to show itself as a late volume or
    // mute write.
    testsupport::spin(std::chrono::milliseconds(100));
    EXPECT_EQ(control.muteWrites, std::vector<bool>{false}); // the fade-out never muted
    EXPECT_EQ(control.sink->volumes, (QVector<float>{0.8f, 0.6f}));

    // A fade-out that interrupts a fade-in keeps the volume saved before it.
    manager->muteOutput();
    waitForRest();
    manager->unmuteOutput();
    // Leaves the sink partway up. If the next muteOutput saved that level as the original, the 0.8
    // would be lost, and the last fade-in would stop too low.
    testsupport::spin(std::chrono::milliseconds(150));
    manager->muteOutput();
    EXPECT_FLOAT_EQ(manager->originalVolume(), 0.8f);
    waitForRest();
    manager->unmuteOutput();
    waitForRest();
    EXPECT_EQ(control.sink->volumes, (QVector<float>{0.8f, 0.6f}));
}

TEST_F(AudioManagerTest, RefusedChannelIsSkippedAndNoOutputDoesNothing)
{
    control.refusedVolumeChannels = {1};
    manager->setOutputVolume(0.3f);
    // Channel 0 took 0.3 although channel 1 refused, and channel 1 still holds its old 0.6.
    EXPECT_EQ(control.sink->volumes, (QVector<float>{0.3f, 0.6f}));

    control.sink.reset();
    manager->muteOutput(5, 0.05);
    waitForRest();
    // With no sink the reported level is 0.5, neither the 0.3 nor the 0.6 that the channels had
    // before.
    EXPECT_FLOAT_EQ(manager->originalVolume(), 0.5f);
    EXPECT_TRUE(control.muteWrites.empty());
}

TEST_F(AudioManagerTest, DeviceListAndSelectionFollowTheServer)
{
    const auto devices = manager->audioInputDevices();
    ASSERT_EQ(devices.size(), 2); // the source without channels is left out
    EXPECT_EQ(devices[0], (AudioDevice{3, QStringLiteral("fakemic"), QStringLiteral("Fake Microphone"), 2, 48000}));
    EXPECT_EQ(devices[1].uniqueID, QStringLiteral("usbmic"));
    EXPECT_FALSE(manager->audioInputDevicesUpdatedStamp().isEmpty());

    // A fresh installation takes the default device.
    manager->checkSelectedDevice();
    EXPECT_EQ(manager->selectedDeviceID(), QStringLiteral("fakemic"));

    set(SettingsKey::useDefaultAudioDevice, false);
    manager->setSelectedDeviceID(QStringLiteral("usbmic"));
    manager->checkSelectedDevice();
    EXPECT_EQ(manager->selectedDeviceID(), QStringLiteral("usbmic"));
    // The selection is stored as a unique ID; the device is looked up from it, here the one with
    // the numeric id 7.
    EXPECT_EQ(manager->currentInputDevice()->id, 7u);

    control.sources.removeAt(1); // unplugged
    // Removing the entry changes only the fake's data. The manager learns of it through this
    // signal, and the short spin leaves time for the refresh.
    control.emitSourcesChanged();
    testsupport::spin(std::chrono::milliseconds(20));
    EXPECT_EQ(manager->audioInputDevices().size(), 1);
    AudioDeviceList* list = manager->inputDeviceList();
    ASSERT_EQ(list->rowCount(), 1); // the list model a view binds to shows the same devices
    const QModelIndex row = list->index(0);
    EXPECT_EQ(list->data(row, AudioDeviceList::NameRole).toString(), QStringLiteral("Fake Microphone"));
    EXPECT_EQ(list->data(row, AudioDeviceList::UniqueIDRole).toString(), QStringLiteral("fakemic"));
    EXPECT_EQ(list->data(row, AudioDeviceList::IdRole).toUInt(), 3u);
    EXPECT_EQ(list->roleNames().value(AudioDeviceList::UniqueIDRole), QByteArray("uniqueID"));
    manager->checkSelectedDevice();
    // The chosen device is gone from the list, so the server's default replaces it even with
    // useDefaultAudioDevice off.
    EXPECT_EQ(manager->selectedDeviceID(), QStringLiteral("fakemic"));

    control.defaultSourceName.clear(); // no default: the choice stays
    manager->setSelectedDeviceID(QStringLiteral("gone"));
    manager->checkSelectedDevice();
    EXPECT_EQ(manager->selectedDeviceID(), QStringLiteral("gone"));
}

TEST_F(AudioManagerTest, SoundsFollowTheirSettings)
{
    EXPECT_TRUE(QFile::exists(QString::fromLatin1(AudioManager::recordingSoundResource)));
    EXPECT_TRUE(QFile::exists(QString::fromLatin1(AudioManager::recordingCompleteSoundResource)));

    set(SettingsKey::soundEffectVolume, 0.4);
    manager->playRecordingStartSound();
    manager->playRecordingCompleteSound();
    ASSERT_EQ(sounds.played.size(), 2u);
    EXPECT_EQ(sounds.played[0].first, QString::fromLatin1(AudioManager::recordingSoundResource));
    EXPECT_FLOAT_EQ(sounds.played[1].second, 0.4f);

    set(SettingsKey::enableSoundEffects, false);
    manager->playRecordingStartSound();
    // Still the two sounds from before: the switched-off setting stopped the third.
    EXPECT_EQ(sounds.played.size(), 2u);

    set(SettingsKey::enableSoundEffects, true);
    FakeSoundPlayer none;
    // A player with no sounds available, given to a second manager so that the fixture's own
    // player keeps its sounds.
    none.available.clear();
    AudioManager withoutSounds(control, none);
    withoutSounds.playRecordingCompleteSound(); // logged, nothing played
    EXPECT_TRUE(none.played.empty());
}

TEST_F(AudioManagerTest, InputVolumeErrors)
{
    manager->setInputVolume(1.0f);
    EXPECT_FLOAT_EQ(control.sourceVolumes.value(QStringLiteral("fakemic")), 1.0f);
    const struct {
        AudioDeviceControl::Result result;
        AudioManager::Errors expected;
    } cases[] = {
        {AudioDeviceControl::Result::failed, AudioManager::Errors::operationFailed},
        {AudioDeviceControl::Result::unsupported, AudioManager::Errors::unsupportedProperty},
    };
    for (const auto& c : cases) {
        control.sourceVolumeResult = c.result;
        try {
            manager->setInputVolume(1.0f);
            // Reached only if setInputVolume returned normally; both results have to arrive as an
            // exception.
            ADD_FAILURE();
        } catch (const AudioManager::Error& e) {
            EXPECT_EQ(e.kind, c.expected);
        }
    }
    control.defaultSourceName.clear();
    // Without a default source name there is no ID to give, so the call throws instead of
    // returning an empty string.
    EXPECT_THROW(manager->defaultInputDeviceID(), AudioManager::Error);
}
