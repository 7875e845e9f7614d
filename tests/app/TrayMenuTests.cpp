// The tray icon and its menu.
#include "DictationScenario.h"
#include "core/Notifications.h"
#include "settings/UserDefaults.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

TEST_F(DictationScenario, StatusMenuListsModesWhenThereAreTwo)
{
    // Reads the menu anew at each call, so the checks after a signal see the rebuilt actions.
    auto titles = [&] {
        QStringList t;
        for (QAction* a : delegate->statusMenu()->actions())
            t << a->text();
        return t;
    };
    EXPECT_FALSE(titles().contains("Select Mode"));
    Mode meeting;
    meeting.key = "meeting";
    meeting.name = "Meeting";
    managers->add(meeting);
    emit Notifications::hub().modeStateUpdated();
    EXPECT_TRUE(titles().contains("Select Mode"));
    EXPECT_TRUE(titles().contains("Default (English)"));
    EXPECT_TRUE(titles().contains("Quit"));
    EXPECT_EQ(statusItem.menu(), delegate->statusMenu());
    // With this setting on, the icon gives up its menu, and a left click starts a recording
    // instead.
    UserDefaults::current().setValue(SettingsKey::menubarClickStartsRecording, true);
    emit Notifications::hub().menubarConfigurationChange();
    EXPECT_EQ(statusItem.menu(), nullptr);
    emit statusItem.leftClicked();
    ASSERT_TRUE(settle(S::Recording));
}

TEST_F(DictationScenario, CompletionChimesOnceMenuRebuildsStaySilent)
{
    Mode meeting;
    meeting.key = "meeting";
    meeting.name = "Meeting";
    meeting.voiceModelID = Model::tiny().id;
    managers->add(meeting);
    ASSERT_TRUE(recordThenStop());
    ASSERT_TRUE(settle(S::Complete));
    testsupport::spin(std::chrono::milliseconds(30));
    EXPECT_EQ(chimes, 1);
    // Four things that touch the modes or the menu follow while the state is still Complete. None
    // may chime again, and the spin gives a late chime time to be counted.
    emit Notifications::hub().modeStateUpdated();
    delegate->selectMode("meeting");
    delegate->handleOpenURLs({"sayloft://mode?key=default"});
    emit Notifications::hub().modeActiveUpdate(true);
    testsupport::spin(std::chrono::milliseconds(30));
    EXPECT_EQ(chimes, 1);
    // The icon still shows completion, so the silence above was tested in the state that chimes.
    EXPECT_EQ(statusItem.icon(), "IconComplete");
}
