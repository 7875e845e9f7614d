// The insertion of a result: the clipboard, the paste, and what tells it landed.
#include "DictationScenario.h"
#include "settings/UserDefaults.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using testsupport::waitFor;
using namespace std::chrono_literals;

TEST_F(DictationScenario, RestoreClipboardAfterDelay)
{
    UserDefaults::current().setValue(SettingsKey::restoreClipboardEnabled, true);
    UserDefaults::current().setValue(SettingsKey::restoreClipboardTimeDelay, 0.05);
    insertion.pasteboard = "previous";
    ASSERT_TRUE(recordThenStop());
    ASSERT_TRUE(settle(S::Complete));
    EXPECT_EQ(insertion.pasteboard, "hello world");
    ASSERT_TRUE(waitFor([&] { return insertion.pasteboard == "previous"; }));
    EXPECT_FALSE(delegate->whisperState()->resultLeftOnClipboard());
}

TEST_F(DictationScenario, AResultWithNoConfirmedTargetStaysOnTheClipboard)
{
    UserDefaults::current().setValue(SettingsKey::restoreClipboardEnabled, true);
    UserDefaults::current().setValue(SettingsKey::restoreClipboardTimeDelay, 0.05);
    insertion.pasteboard = "previous";
    insertion.targetConfirmed = false; // no focused editable element, nor a terminal
    ASSERT_TRUE(recordThenStop());
    ASSERT_TRUE(settle(S::Complete));
    EXPECT_TRUE(waitFor([&] { return delegate->whisperState()->resultLeftOnClipboard(); }));
    testsupport::spin(std::chrono::milliseconds(200));
    EXPECT_EQ(insertion.restores, 0);
    EXPECT_EQ(insertion.pasteboard, "hello world");
}

// What tells where a paste went, and what follows: the user's clipboard comes back
// wherever the result landed and wherever nothing can tell; it stays away only where the
// desktop tells the result could land nowhere, which then keeps it on the clipboard. The
// window closes only for a paste seen to land. Every result is in the history.
TEST_F(DictationScenario, TheUsersClipboardComesBackUnlessTheResultCouldLandNowhere)
{
    using Target = InsertionPort::Target;
    struct Case {
        const char* name;
        std::optional<Target> landing; // none: the desktop never tells
        bool terminal; // the paste keystroke went to a terminal
        std::optional<FocusedElement> field; // what has the focus
        int readDelayMs; // how late the field's reads are answered; -1: never
        bool fieldShowsResult; // after the paste
        bool windowCloses, leftOnClipboard;
    };
    const FocusedElement draft{QString("Draft"), true};
    const Case cases[] = {
        {"the field changed", Target::unknown, false, draft, 0, true, true, false},
        {"a terminal", Target::unknown, true, std::nullopt, -1, false, true, false},
        {"the field read too late before the paste, showing the text later", Target::unknown, false, draft, 600, true,
         true, false},
        {"a focused field that stays as it was", Target::editableElement, false, draft, 0, false, false, false},
        {"a program that shows no tree", Target::unknown, false, std::nullopt, 0, false, false, false},
        {"a field never read, and the desktop never tells", std::nullopt, false, draft, -1, false, false, false},
        {"nothing that takes text", Target::nowhere, false, std::nullopt, 0, false, false, true},
    };
    UserDefaults::current().setValue(SettingsKey::restoreClipboardEnabled, true);
    UserDefaults::current().setValue(SettingsKey::restoreClipboardTimeDelay, 0.05);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        insertion.pasteboard = "copied by the user";
        insertion.restores = 0;
        insertion.landing = c.landing.value_or(Target::unknown);
        insertion.landingUnanswered = !c.landing;
        insertion.targetConfirmed = c.landing == Target::editableElement;
        insertion.terminal = c.terminal;
        context.focused = c.field;
        context.readDelayMs = c.readDelayMs;
        const int savedBefore = saved;
        ASSERT_TRUE(recordThenStop());
        ASSERT_TRUE(settle(S::Complete));
        EXPECT_EQ(insertion.pasted.last(), "hello world");
        if (c.fieldShowsResult)
            context.focused = FocusedElement{QString("Draft hello world"), true};
        if (c.leftOnClipboard) {
            ASSERT_TRUE(waitFor([&] { return delegate->whisperState()->resultLeftOnClipboard(); }, 10s));
            EXPECT_EQ(insertion.restores, 0);
            EXPECT_EQ(insertion.pasteboard, "hello world");
        } else {
            // The window, if it closes, closes before the restore that follows the delay.
            ASSERT_TRUE(waitFor([&] { return insertion.restores > 0; }, 10s));
            EXPECT_EQ(insertion.restores, 1);
            EXPECT_EQ(insertion.pasteboard, "copied by the user");
            EXPECT_FALSE(delegate->whisperState()->resultLeftOnClipboard());
        }
        EXPECT_EQ(windows.recordingVisible, !c.windowCloses);
        EXPECT_EQ(delegate->whisperState()->resultText(), "hello world");
        EXPECT_EQ(saved, savedBefore + 1);
        windows.closeRecordingWindow();
        context.readDelayMs = 0;
    }
}

// A second dictation before the first one's restore: the clipboard then holds the first
// result, and the one that comes back in the end is still the user's, whether the second
// result went onto the clipboard or the clipboard refused it.
TEST_F(DictationScenario, TwoDictationsWithinTheRestoreDelayGiveBackTheUsersClipboard)
{
    const double delaySeconds = 2;
    UserDefaults::current().setValue(SettingsKey::restoreClipboardEnabled, true);
    UserDefaults::current().setValue(SettingsKey::restoreClipboardTimeDelay, delaySeconds);
    insertion.landing = InsertionPort::Target::editableElement;
    for (const bool secondRefused : {false, true}) {
        SCOPED_TRACE(secondRefused ? "the second copy refused" : "both copies taken");
        insertion.pasteboard = "copied by the user";
        insertion.pasted.clear();
        for (int i = 0; i < 2; ++i) {
            insertion.refuseCopies = secondRefused && i == 1;
            ASSERT_TRUE(recordThenStop());
            ASSERT_TRUE(settle(S::Complete));
        }
        insertion.refuseCopies = false;
        EXPECT_EQ(insertion.pasted.size(), secondRefused ? 1 : 2);
        // Timers fire in the order they are due: this one after every restore.
        bool restoresDue = false;
        QTimer::singleShot(int(delaySeconds * 1100) + 100, Qt::PreciseTimer, [&] { restoresDue = true; });
        ASSERT_TRUE(waitFor([&] { return restoresDue; }, 20s));
        EXPECT_EQ(insertion.pasteboard, "copied by the user");
    }
}

TEST_F(DictationScenario, AResultTheClipboardRefusedIsNeitherInsertedNorRestoredOver)
{
    struct Case {
        const char* name;
        bool simulateKeypresses, restoreClipboard, targetConfirmed;
    };
    const Case cases[] = {
        {"paste", false, false, true},
        {"paste, then restore", false, true, true},
        {"paste, no target to restore for", false, true, false},
        {"typing, then restore", true, true, true},
    };
    insertion.refuseCopies = true;
    UserDefaults::current().setValue(SettingsKey::restoreClipboardTimeDelay, 0.05);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UserDefaults::current().setValue(SettingsKey::simulateKeypressesEnabled, c.simulateKeypresses);
        UserDefaults::current().setValue(SettingsKey::restoreClipboardEnabled, c.restoreClipboard);
        insertion.targetConfirmed = c.targetConfirmed;
        insertion.pasteboard = "copied by the user";
        context.focused = FocusedElement{QString("before"), true};
        const int savedBefore = saved;
        ASSERT_TRUE(recordThenStop());
        ASSERT_TRUE(settle(S::Complete));
        // The field changes for another reason: no paste is there to be confirmed.
        context.focused = FocusedElement{QString("before and after"), true};
        testsupport::spin(std::chrono::milliseconds(300)); // past the restore's delay and a field check
        // The user's clipboard would be pasted in place of the result: nothing goes in, nothing
        // is put back, and no notice says the result is on the clipboard.
        EXPECT_TRUE(windows.recordingVisible);
        EXPECT_TRUE(insertion.pasted.isEmpty());
        EXPECT_TRUE(insertion.typed.isEmpty());
        EXPECT_EQ(insertion.restores, 0);
        EXPECT_EQ(insertion.pasteboard, "copied by the user");
        EXPECT_FALSE(delegate->whisperState()->resultLeftOnClipboard());
        EXPECT_EQ(delegate->whisperState()->resultText(), "hello world");
        EXPECT_EQ(saved, savedBefore + 1); // the history keeps it
    }
}
