import QtQuick
import Sayloft.Kit
import Sayloft.Onboarding

// Page 1: the dictation language, preselected from the desktop's languages.
Item {
    id: page
    required property OnboardingFlow flow
    property ModeManager modeManager
    property var preferredLanguages: Qt.locale().uiLanguages
    readonly property LanguagePageModel model: pageModel
    objectName: "languagePage"
    implicitWidth: 454
    implicitHeight: 450

    LanguagePageModel {
        id: pageModel
        modeManager: page.modeManager
        preferredLanguages: page.preferredLanguages
    }
    Component.onCompleted: pageModel.appear()

    Column {
        anchors.centerIn: parent
        spacing: 20
        OnboardingAppIcon {}
        OnboardingSpacer {}
        Column {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 8
            OnboardingHeading {
                title: "Select your language"
                subtitle: "We've detected your language automatically"
            }
            Item {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 175 * 1.33
                height: 24 * 1.33 + 8
                SettingsPicker {
                    objectName: "languagePicker"
                    anchors.centerIn: parent
                    anchors.verticalCenterOffset: 4
                    width: 175
                    scale: 1.33
                    model: pageModel.languages
                    textRole: "name"
                    valueRole: "id"
                    value: pageModel.selectedLanguage
                    onChosen: (value) => pageModel.selectedLanguage = value
                }
            }
        }
        OnboardingSpacer {}
        OnboardingButton {
            anchors.horizontalCenter: parent.horizontalCenter
            title: "Continue"
            onTriggered: page.flow.next()
        }
    }
}
