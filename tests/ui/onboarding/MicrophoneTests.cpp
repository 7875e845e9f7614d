// The microphone page over the real audio manager and an in-memory sound server.
#include "OnboardingTestSupport.h"

#include "audio/AudioManager.h"
#include "platform/audio/FakeAudio.h"
#include "ui/onboarding/OnboardingPages.h"

#include <QSignalSpy>

using namespace onboardingtest;
using namespace std::chrono_literals;

// Drives the microphone page model directly, with no QML. Each test builds an AudioManager over
// the fixture's fakes, hands it to the page and then calls appear(), so the fakes have to be set
// up before that. The manager is declared ahead of the page and therefore outlives it.
class MicrophoneAdapterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testsupport::resetUserDefaults();
        control.sources = {AudioDevice{1, "alsa_input.builtin", "Built-in Audio", 1, 48000},
                           AudioDevice{2, "alsa_input.usb", "USB Microphone", 1, 48000}};
        control.defaultSourceName = "alsa_input.builtin";
    }
    FakeAudioDeviceControl control;
    FakeSoundPlayer sounds;
};

TEST_F(MicrophoneAdapterTest, ListsTheInputsAndStoresTheChoice)
{
    AudioManager manager(control, sounds);
    MicrophonePageModel page;
    page.setAudioManager(&manager);
    page.appear();
    // Fatal on timeout, because row 1 is read straight afterwards.
    ASSERT_TRUE(testsupport::waitFor([&] { return page.devices()->rowCount() == 2; }, 2s));
    const int name = page.devices()->roleNames().key("name");
    EXPECT_EQ(page.devices()->index(1).data(name).toString(), "USB Microphone");
    EXPECT_EQ(page.buttonTitle(), "Continue");
    page.setUseDefaultAudioDevice(false);
    page.setSelectedDeviceID("alsa_input.usb");
    // Checks the stored setting as well as the page's own value, so a choice kept only in memory
    // would fail.
    EXPECT_EQ(UserDefaults::current().stringValue(SettingsKey::selectedDeviceID), "alsa_input.usb");
    EXPECT_EQ(page.selectedDeviceID(), "alsa_input.usb");
}

TEST_F(MicrophoneAdapterTest, NoInputToOpenKeepsThePageAndSaysWhy)
{
    control.inputOpenable = false;
    AudioManager manager(control, sounds);
    MicrophonePageModel page;
    page.setAudioManager(&manager);
    page.appear();
    EXPECT_EQ(page.buttonTitle(), "Grant Record permission");
    // One spy spans both presses: the count stays 0 after the refusal and reaches 1 after the
    // retry.
    QSignalSpy completed(&page, &MicrophonePageModel::completed);
    page.pressMainButton();
    EXPECT_TRUE(testsupport::waitFor([&] { return !page.refusal().isEmpty(); }, 2s));
    EXPECT_EQ(completed.count(), 0);

    control.inputOpenable = true; // a microphone was plugged in
    page.pressMainButton();
    // There is no wait here, so completed has to be emitted before pressMainButton() returns.
    EXPECT_EQ(completed.count(), 1);
}
