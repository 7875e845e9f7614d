// The first-dictation page over the real shortcut registrar and a fake desktop.
#include "OnboardingTestSupport.h"

#include "context/ShortcutRegistrar.h"
#include "platform/x11/GlobalShortcuts.h"
#include "ui/onboarding/OnboardingPages.h"

using namespace onboardingtest;

namespace {
// The text has to be a valid stored form, since value() is taken from the parse result without a
// check.
KeyCombo combo(const char* text)
{
    return KeyCombo::fromStorageString(QString::fromLatin1(text)).value();
}
} // namespace

TEST(DictationPageShortcutTest, ThePageShowsTheShortcutInForceAndRecordsAnotherWhenTheDesktopHoldsIt)
{
    testsupport::resetUserDefaults();
    FakeGlobalShortcuts desktop;
    // The refusal stands before setShortcut, so the registrar keeps Alt+space while the desktop
    // does not hold it. The page then still names the key but offers its recorder.
    desktop.refused = {combo("Alt+space")};
    ShortcutRegistrar registrar(&desktop);
    registrar.onKeyDown("toggleRecording", [] {});
    registrar.setShortcut("toggleRecording", combo("Alt+space"));
    DictationPageModel page;
    page.setRegistrar(&registrar);
    EXPECT_EQ(page.shortcutText(), "Alt+Space");
    EXPECT_TRUE(page.offerRecorder());

    // One key has three spellings here: "space" in the stored text, "Space" in the shown text and
    // "spacebar" on the key caps.
    page.recordShortcut(Qt::Key_Space, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(UserDefaults::current().stringValue("toggleRecordingShortcut"), "Ctrl+Alt+space");
    EXPECT_TRUE(desktop.isGrabbed(combo("Ctrl+Alt+space")));
    EXPECT_EQ(page.shortcutText(), "Ctrl+Alt+Space");
    EXPECT_EQ(page.keyCaps(), (QStringList{"ctrl", "alt", "spacebar"}));
    EXPECT_FALSE(page.offerRecorder());
}
