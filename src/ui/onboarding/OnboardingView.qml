import QtQuick
import Sayloft.Kit
import Sayloft.Models
import Sayloft.Onboarding

// The first-run flow: one page at a time, 48 points around it, 550 wide and as high as
// the page; the window takes this size.
Rectangle {
    id: root
    property ModeManager modeManager: null
    property ModelManager modelManager: null
    property AudioManager audioManager: null
    property ShortcutRegistrar registrar: null
    // The system locale's languages unless others are given.
    property var preferredLanguages: Qt.locale().uiLanguages
    property QtObject closeAction: null
    readonly property OnboardingFlow flow: onboardingFlow
    readonly property Item page: pageLoader.item
    objectName: "onboardingView"
    color: Theme.windowBackground
    implicitWidth: 550
    implicitHeight: (pageLoader.item ? pageLoader.item.implicitHeight : 0) + 2 * 48

    OnboardingFlow {
        id: onboardingFlow
        closeAction: root.closeAction
    }

    Component {
        id: accessibilityPage
        AccessibilityPage { flow: onboardingFlow }
    }
    Component {
        id: languagePage
        LanguagePage { flow: onboardingFlow; modeManager: root.modeManager; preferredLanguages: root.preferredLanguages }
    }
    Component {
        id: modelPage
        ModelPage {
            flow: onboardingFlow
            modeManager: root.modeManager
            modelManager: root.modelManager
        }
    }
    Component {
        id: microphonePage
        MicrophonePage { flow: onboardingFlow; audioManager: root.audioManager }
    }
    Component {
        id: dictationPage
        DictationPage { flow: onboardingFlow; registrar: root.registrar }
    }
    Component {
        id: appMenuPage
        AppMenuPage { flow: onboardingFlow }
    }
    Component {
        id: completionPage
        CompletionPage { flow: onboardingFlow }
    }
    readonly property var pages: [accessibilityPage, languagePage, modelPage, microphonePage, dictationPage,
                                  appMenuPage, completionPage]

    Loader {
        id: pageLoader
        x: 48
        y: 48
        width: 454
        height: item ? item.implicitHeight : 0
        focus: true
        sourceComponent: onboardingFlow.selectedTab >= 0 && onboardingFlow.selectedTab < root.pages.length
                         ? root.pages[onboardingFlow.selectedTab] : null
        onLoaded: {
            item.forceActiveFocus()
            fadeIn.restart()
        }
        NumberAnimation on opacity {
            id: fadeIn
            from: 0
            to: 1
            duration: 250
            running: false
        }
    }
}
