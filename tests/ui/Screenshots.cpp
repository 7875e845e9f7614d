// Renders the recording window in each face, light and dark, and the kit's controls to
// PNG files under the build folder, for looking at.
#include "UiTestSupport.h"
#include "settings/SettingsFixture.h"

#include "core/Notifications.h"
#include "support/TestSupport.h"
#include "ui/kit/Windows.h"
#include "ui/recording/RecordingQml.h"

#include <QDir>
#include <QPainter>
#include <cmath>
#include <QQmlExpression>
#include <gtest/gtest.h>

using RecordingTypes::DisplayState;

namespace {

const QString kDir = QStringLiteral(SAYLOFT_SCREENSHOT_DIR);

// Callers pass 1 for light, 2 for dark and 0 to take the override away again. The item must have
// been created from QML, because the expression is evaluated in its context and finds Theme
// through it.
void setAppearance(QQmlEngine& engine, QQuickItem* anyItem, int value)
{
    QQmlExpression(qmlContext(anyItem), anyItem, QStringLiteral("Theme.appearanceOverride = %1").arg(value)).evaluate();
    Q_UNUSED(engine);
}

// Returns false both when the window yields no image and when the file cannot be written, so the
// caller's check covers the two. A picture of the same name is replaced.
bool save(QQuickWindow* window, const QString& name)
{
    QDir().mkpath(kDir);
    const QImage image = window->grabWindow();
    if (image.isNull())
        return false;
    // Put the translucent window on a neutral desktop colour so it can be judged.
    QImage out(image.size() + QSize(40, 40), QImage::Format_ARGB32);
    out.fill(QColor(120, 130, 150));
    QPainter p(&out);
    // The offset of 20 centres the image on a canvas 40 larger in both directions: a window of 600
    // by 126 gives a picture of 640 by 166.
    p.drawImage(20, 20, image);
    // The painter must be finished with the image before the image is written out.
    p.end();
    return out.save(kDir + u'/' + name + QStringLiteral(".png"));
}

// One picture to take. The setup runs on a fresh fixture before the window is built, and the name
// becomes part of the file name, so it must be unique in the list.
struct Face {
    const char* name;
    std::function<void(uitest::RecordingFixture&)> setUp;
    // Faces that render through the HTML view need time for it to load, so they settle for 1500
    // instead of 150.
    bool needsWeb = false;
};

// Made from a formula and not from random numbers, so the wave looks the same in each run. Values
// stay between 10 and 34; for i = 1 it is 10 + 4.3 + 2, cut to 16.
QList<int> levels()
{
    QList<int> l;
    for (int i = 0; i < 100; ++i)
        l << int(10 + 12 * std::abs(std::sin(i * 0.37)) + (i % 7) * 2);
    return l;
}

TEST(Screenshots, RecordingWindowFaces)
{
    const QList<Face> faces{
        {"ready", [](auto&) {}},
        {"initializing", [](auto& f) { f.dictation.setCurrentState(RecordingState::Initializing); }},
        {"recording",
         [](auto& f) {
             f.dictation.setCurrentState(RecordingState::Recording);
             f.recorder.setLevels(levels());
             // Gives the face a clipboard text to react to, so the context badge can appear beside
             // the wave.
             f.appState.setActiveClipboardContent("copied text");
         }},
        {"processing",
         [](auto& f) {
             f.dictation.setCurrentState(RecordingState::Processing);
             f.dictation.setActiveTranscribeProgress(42);
         }},
        {"realtime-chunks",
         [](auto& f) {
             // The list of modes is replaced first, so that a-live exists when it is made active,
             // and the recording starts last with that mode.
             f.setModes({uitest::mode("a-live", "Live", true), uitest::mode("b-mail", "Email")});
             f.setActiveModeKey("a-live");
             f.dictation.setCurrentState(RecordingState::Recording);
             f.recorder.setLevels(levels());
             f.dictation.setRealtimeText({"First chunk of the live transcript.", "And a second one that follows it."});
         }},
        {"realtime-live-html",
         [](auto& f) {
             // This mode has live text from a streaming model, so the face uses the HTML view,
             // unlike the chunk list in the case above.
             f.setActiveModeKey("c-chat");
             f.dictation.setCurrentState(RecordingState::Recording);
             f.recorder.setLevels(levels());
             f.dictation.setResultText("The final words so far");
             // The angle brackets let the picture tell whether interim text is shown literally or
             // swallowed as a tag.
             f.dictation.setPreresultText("and the <interim> ones");
         },
         true},
        {"print",
         [](auto& f) {
             f.dictation.setCurrentState(RecordingState::Complete);
             // Heading, list, emphasis, table and closing paragraph in one text, so a single
             // picture shows how each of them is laid out.
             f.dictation.setResultText("## Meeting notes\n\n- Ship the **recording window**\n- Review the *kit*\n\n"
                                       "| Who | What |\n|---|---|\n| Ana | Tests |\n| Ben | Docs |\n\nThanks!");
         },
         true},
        {"no-voice", [](auto& f) { f.dictation.setCurrentState(RecordingState::Complete); }},
        {"cancel",
         [](auto& f) {
             // The question is asked during a recording, so both states are needed: one for the
             // dictation and one for what the window displays.
             f.dictation.setCurrentState(RecordingState::Recording);
             f.appState.setWindowDisplayState(DisplayState::CancelRecording);
         }},
        {"mode-switch", [](auto& f) { f.controller.showChangeMode = true; }},
        {"loft-mode",
         [](auto& f) {
             // The Loft Mode is built in: it is active without a file among the listed modes.
             f.setModes({uitest::mode("default", "Default"), uitest::mode("b-mail", "Email")});
             f.setActiveModeKey("qz-loft-v1");
             // Fixed answers take the place of the real desktop: the first callback describes the
             // application in front, the second gives the picture for it. The result does not
             // depend on what is running.
             f.frontApp.setProviders(
                 [] {
                     FrontApplication browser;
                     browser.name = "Browser";
                     browser.url = "https://www.example.com";
                     browser.domain = "example.com";
                     return std::optional(browser);
                 },
                 [] { return std::optional<QUrl>(QUrl("image://asset/ProviderLogoSayloft")); });
         }},
        {"minimized-recording",
         [](auto& f) {
             f.appState.setIsMinimized(true);
             f.dictation.setCurrentState(RecordingState::Recording);
             f.recorder.setLevels(levels());
         }},
        {"minimized-ready", [](auto& f) { f.appState.setIsMinimized(true); }},
        {"minimized-cancel",
         [](auto& f) {
             // The same question as in the "cancel" face, in the narrow window, where it has less
             // room for its buttons.
             f.appState.setIsMinimized(true);
             f.dictation.setCurrentState(RecordingState::Recording);
             f.appState.setWindowDisplayState(DisplayState::CancelRecording);
         }},
    };
    for (int appearance : {1, 2}) {
        for (const Face& face : faces) {
            // Engine, fixture and window are new for each picture, so no face sees the state of
            // another. The window is declared last and so destroyed first, while the controller
            // and the engine still exist.
            auto engine = uitest::makeEngine();
            uitest::RecordingFixture fixture;
            // Runs before the window is made, so the face is there from the start and no change
            // from the ready face is caught halfway.
            face.setUp(fixture);
            std::unique_ptr<RecordingWindow> window(
                RecordingQml::makeRecordingWindow(*engine, &fixture.controller, QPoint(20, 20)));
            ASSERT_TRUE(window->rootObject()) << face.name;
            // Possible only now, because the override is set through an item of the loaded window.
            // The settling that follows gives the new colours time to be drawn.
            setAppearance(*engine, window->rootObject(), appearance);
            uitest::settle(face.needsWeb ? 1500 : 150);
            const QString name
                = QStringLiteral("recording-%1-%2").arg(QLatin1String(face.name), appearance == 2 ? "dark" : "light");
            // A picture that fails is reported and the loop goes on, whereas a window that did not
            // load ends the test above.
            EXPECT_TRUE(save(window.get(), name)) << name.toStdString();
            setAppearance(*engine, window->rootObject(), 0);
        }
    }
}

TEST(Screenshots, KitControls)
{
    for (int appearance : {1, 2}) {
        auto engine = uitest::makeEngine();
        // The page is written inline and uses the kit alone, so no fixture is needed.
        // SavedIndicator gets a very long hideDelay, which keeps it from vanishing before the
        // picture is taken.
        auto view = uitest::showQml(*engine, R"(import QtQuick
import Sayloft.Kit
Rectangle {
    width: 620; height: 720
    color: Theme.windowBackground
    SettingsScrollView {
        anchors.fill: parent
        SettingsGroup {
            title: "Buttons"
            Row { spacing: 8
                PrimaryButtonStyle { text: "Primary" }
                PrimaryButtonStyle { text: "Disabled"; isDisabled: true }
                SecondaryButtonStyle { text: "Secondary" }
                TertiaryButtonStyle { text: "Tertiary" }
                IconButtonStyle { SymbolImage { name: "trash" } }
            }
            Row { spacing: 8
                PrimaryButtonLargeStyle { text: "Confirm enabled" }
                SecondaryButtonLargeStyle { text: "Cancel" }
            }
        }
        SettingsGroup {
            title: "Fields"
            PrimaryTextFieldStyle { width: 300; placeholderText: "Primary text field" }
            ResizingTextView { width: 480; placeholder: "Single line"; lineLimit: 1 }
            ResizingTextView { width: 480; text: "A multi-line editor\nwith two lines"; canHaveNewLineCharacters: true; isScrollable: true }
            Row { spacing: 8
                Text { text: "Explained setting"; color: Theme.primary; anchors.verticalCenter: parent.verticalCenter }
                InfoButtonView { infoText: "Explains"; anchors.verticalCenter: parent.verticalCenter }
                SavedIndicator { showSavedIndicator: true; hideDelay: 100000 }
                BackButton {}
            }
            SelectableTextView { width: 480; text: "Selectable text" }
        }
        SettingsGroup {
            title: "Sidebar"
            SettingsLabel { name: "Modes"; icon: "sparkles" }
            SettingsLabel { name: "AI Models"; icon: "brain.fill" }
            SettingsLabel { name: "History"; icon: "waveform"; opensWindow: true }
            Row { spacing: 6
                Repeater {
                    model: ["ApplicationIcon", "Icon", "IconLoading", "IconRecording", "IconWorking", "IconComplete",
                            "DiscordLogo", "OnboardingAccessibility", "OnboardingAppMenu", "ProviderLogoAnthropic",
                            "ProviderLogoDeepgram", "ProviderLogoGroq", "ProviderLogoOllama", "ProviderLogoOpenAI",
                            "ProviderLogoSayloft"]
                    AssetImage { required property string modelData; name: modelData; size: 28 }
                }
            }
            Row { spacing: 6
                Repeater {
                    model: ["checkmark.circle.fill", "circle", "questionmark.circle", "chevron.left", "arrow.up.forward",
                            "text.viewfinder", "arrow.up.left.and.arrow.down.right", "arrow.down.right.and.arrow.up.left",
                            "sparkles", "brain.fill", "xmark", "mic.fill", "gearshape", "folder", "play.fill", "magnifyingglass"]
                    SymbolImage { required property string modelData; name: modelData; size: 22 }
                }
            }
            Row { spacing: 6
                Repeater {
                    model: ["xmark.circle.fill", "checkmark.circle", "chevron.up", "chevron.down", "play.circle.fill",
                            "pause.circle.fill", "sidebar.trailing", "arrow.forward"]
                    SymbolImage { required property string modelData; name: modelData; size: 22 }
                }
            }
        }
    }
})");
        // The root is needed by the next call, and it is null when the inline QML has an error.
        ASSERT_TRUE(view->rootObject());
        setAppearance(*engine, view->rootObject(), appearance);
        uitest::settle(200);
        EXPECT_TRUE(save(view.get(), QStringLiteral("kit-controls-%1").arg(appearance == 2 ? "dark" : "light")));
    }
}

TEST(Screenshots, KitSettingsParts)
{
    for (int appearance : {1, 2}) {
        auto engine = uitest::makeEngine();
        // The literal needs its own delimiter: the label "Restore clipboard delay (seconds)"
        // contains a closing parenthesis followed by a quote, which would end a plain raw string
        // there.
        auto view = uitest::showQml(*engine, R"qml(import QtQuick
import Sayloft.Kit
Rectangle {
    id: page
    width: 620; height: 660
    color: Theme.windowBackground
    SettingsScrollView {
        anchors.fill: parent
        SettingsGroup {
            title: "Rows"
            SettingsRow { label: "Launch on login"; infoText: "Explains"; SettingsSwitch { checked: true } }
            SettingsDivider {}
            SettingsRow { label: "Silence removal"; experimental: true; infoText: "Explains"; SettingsSwitch { checked: false } }
            SettingsDivider {}
            SettingsRow { label: "Disabled switch"; enabled: false; SettingsSwitch { checked: true } }
            SettingsDivider {}
            SettingsRow {
                label: "Restore clipboard delay (seconds)"; infoText: "Explains"
                SettingsPicker { width: 150; model: ["500 milliseconds", "1 second"]; value: "1 second" }
            }
            SettingsDivider {}
            SettingsRow { label: "Toggle Recording Shortcut"; infoText: "Explains"; ShortcutRecorder { shortcutText: "Alt+Space" } }
            SettingsDivider {}
            SettingsRow { label: "Change mode Shortcut"; ShortcutRecorder { shortcutText: "Shift+Alt+K"; problem: "Held by the desktop" } }
            SettingsDivider {}
            SettingsRow { label: "Cancel Recording Shortcut"; detail: "Another program holds Esc"; detailColor: "#ff9500"
                          ShortcutRecorder { shortcutText: "" } }
        }
        SettingsGroup {
            title: "Symbols"
            Row { spacing: 6
                Repeater {
                    model: ["gear", "character.cursor.ibeam", "character.book.closed.fill", "speaker.wave.2.fill", "info.circle.fill",
                            "clock.fill", "atom", "chevron.right", "tray.fill", "minus.circle", "cloud.circle", "arrow.down.circle.fill",
                            "chevron.up.chevron.down", "exclamationmark.triangle"]
                    SymbolImage { required property string modelData; name: modelData; size: 22 }
                }
            }
            Row { spacing: 8
                Repeater {
                    model: ["message.and.waveform.fill", "envelope.fill", "text.book.closed.fill", "person.2.wave.2.fill", "doc.fill",
                            "sparkles", "sparkle", "gear", "brain.fill", "clock.fill"]
                    IconTile { required property string modelData; icon: modelData }
                }
            }
        }
    }
    AlertDialog { id: alert; title: "Move sayloft folder"; message: "Are you sure you would like to change the sayloft folder location to /tmp/x?"
                  acceptText: "Confirm"; rejectText: "Cancel" }
    Timer { interval: 50; running: true; onTriggered: alert.open() }
})qml");
        ASSERT_TRUE(view->rootObject());
        setAppearance(*engine, view->rootObject(), appearance);
        // The page opens its dialog from a timer after 50 ms, so the wait has to be longer than
        // that for the dialog to be in the picture.
        uitest::settle(300);
        EXPECT_TRUE(save(view.get(), QStringLiteral("kit-settings-parts-%1").arg(appearance == 2 ? "dark" : "light")));
    }
}

TEST(Screenshots, SettingsWindowPanes)
{
    // The name goes into the file name and the tab into the sidebar selection. They are separate
    // because two panes can share a tab, as "configuration" and "configuration-advanced" do.
    struct Pane {
        const char* name;
        const char* tab;
        std::function<void(settingstest::Fixture&)> setUp;
    };
    const QList<Pane> panes{
        {"modes", "modes", [](auto&) {}},
        {"models", "models", [](auto&) {}},
        {"configuration", "configuration", [](auto&) {}},
        {"configuration-advanced", "configuration",
         [](auto& f) {
             UserDefaults::current().setValue(SettingsKey::showAdvancedFeatures, true);
             UserDefaults::current().setValue(SettingsKey::restoreClipboardEnabled, true);
             UserDefaults::current().setValue(SettingsKey::restoreClipboardTimeDelay, 0.7); // no entry's value
             // The combination is refused before it is assigned, so that assigning it fails and
             // the pane has a shortcut problem to display.
             f.desktop.refused << KeyCombo{'d', KeyCombo::Control | KeyCombo::Alt};
             f.shortcuts.setShortcut(KeyboardManager::changeMode, KeyCombo{'d', KeyCombo::Control | KeyCombo::Alt});
         }},
        {"vocabulary", "vocabulary",
         [](auto& f) {
             // The first argument holds the vocabulary and the second the replacements, so this
             // pane is saved with an empty second list and the next one with an empty first.
             f.settings.save({"sayloft", "Kubernetes", "Nadia Okafor", "PostgreSQL"}, {});
         }},
        {"replacements", "replacements",
         [](auto& f) {
             f.settings.save({},
                             {Replacement::make("brb", "be right back"),
                              Replacement::make("my address", "12 Harbour Street, Leith"),
                              Replacement::make("sig", "Kind regards,\nAna")});
         }},
        {"replacements-panel", "replacements",
         [](auto& f) {
             f.settings.save({}, {Replacement::make("brb", "be right back")});
             // The row has to be saved before it can be edited. Index 0 is the one replacement
             // just stored.
             f.window->replacements()->editRow(0);
         }},
        {"audio", "audio",
         [](auto& f) {
             // The default device is switched off first, so the pane shows the device chosen by
             // its id.
             UserDefaults::current().setValue(SettingsKey::useDefaultAudioDevice, false);
             UserDefaults::current().setValue(SettingsKey::selectedDeviceID, QStringLiteral("usb-2"));
         }},
        {"about", "about", [](auto&) {}},
    };
    for (int appearance : {1, 2}) {
        for (const Pane& pane : panes) {
            // Declared before the engine and the window, so it outlives both, as the view is built
            // on the fixture's window model.
            settingstest::Fixture f;
            pane.setUp(f);
            auto engine = uitest::makeEngine();
            // Has to come before the window is created, since the settings view is loaded with
            // this engine.
            SettingsQml::prepareEngine(*engine);
            std::unique_ptr<NormalWindow> window(makeNormalWindow(engine.get(), QStringLiteral("Settings"),
                                                                  SettingsQml::settingsView(f.window.get()), nullptr));
            ASSERT_TRUE(window->rootObject()) << pane.name;
            // Tall enough to show the whole configuration pane with its advanced groups.
            window->setGeometry(
                QRect(0, 0, 750, QLatin1String(pane.name) == QLatin1String("configuration-advanced") ? 1420 : 900));
            window->show();
            // The tab is selected after the window is shown, and the wait below lets the pane load
            // before the picture.
            f.window->sidebar()->setSelectedTabID(QString::fromLatin1(pane.tab));
            setAppearance(*engine, window->rootObject(), appearance);
            uitest::settle(250);
            const QString name
                = QStringLiteral("settings-%1-%2").arg(QLatin1String(pane.name), appearance == 2 ? "dark" : "light");
            EXPECT_TRUE(save(window.get(), name)) << name.toStdString();
            // Takes the override away while the window and its item still exist, since the
            // expression needs the item's context.
            setAppearance(*engine, window->rootObject(), 0);
        }
    }
}

} // namespace
