/*
 * Gives each test its own fakes, filled before the manager is built on them and the recorder on
 * the manager. Tests then steer a recording through the settings and the fakes, and read the
 * result from the recorder.
 */
#pragma once

#include "audio/AudioManager.h"
#include "audio/Recorder.h"
#include "platform/audio/FakeAudio.h"
#include "settings/UserDefaults.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <memory>

// A recorder and an audio manager over the fake sound server, with the application
// folder in a temporary folder.
class AudioFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        testsupport::resetUserDefaults();
        folder = std::make_unique<testsupport::TempFolder>(true);
        // The sources differ in channels and rate, and the last has no channels at all. It is also
        // left out of the devices the capture provider offers.
        control.sources = {{3, QStringLiteral("fakemic"), QStringLiteral("Fake Microphone"), 2, 48000},
                           {7, QStringLiteral("usbmic"), QStringLiteral("USB Mic (2)"), 1, 44100},
                           {9, QStringLiteral("nochannels"), QStringLiteral("Broken"), 0, 48000}};
        control.defaultSourceName = QStringLiteral("fakemic");
        FakeAudioDeviceControl::Sink sink;
        sink.info
            = {5, QStringLiteral("fakesink"), QStringLiteral("Fake Speakers"), 2, QStringLiteral("fakesink.monitor")};
        // Unequal channels, so a restore after ducking must bring back each one's own level.
        sink.volumes = {0.8f, 0.6f};
        control.sink = sink;
        capture.captureDevices = {QStringLiteral("fakemic"), QStringLiteral("usbmic")};
        manager = std::make_unique<AudioManager>(control, sounds);
        recorder = std::make_unique<Recorder>(*manager, capture);
        testsupport::spin(std::chrono::milliseconds(20)); // the device list is built on the main queue
    }
    void TearDown() override
    {
        // The recorder was built on the manager, so it goes first.
        recorder.reset();
        manager.reset();
    }
    void set(const char* key, const QVariant& value)
    {
        UserDefaults::current().setValue(QString::fromLatin1(key), value);
    }

    // Members are destroyed in reverse order, so the folder and the fakes outlast the manager and
    // the recorder even without TearDown.
    std::unique_ptr<testsupport::TempFolder> folder;
    FakeAudioDeviceControl control;
    FakeSoundPlayer sounds;
    FakeAudioCaptureProvider capture;
    std::unique_ptr<AudioManager> manager;
    std::unique_ptr<Recorder> recorder;
};
