import QtQuick
import Sayloft.Kit
import Sayloft.Onboarding

// Page 3: the input device and the microphone permission.
Item {
    id: page
    required property OnboardingFlow flow
    property AudioManager audioManager
    readonly property MicrophonePageModel model: pageModel
    objectName: "microphonePage"
    implicitWidth: 454
    implicitHeight: 450

    MicrophonePageModel {
        id: pageModel
        audioManager: page.audioManager
        onCompleted: page.flow.next()
    }
    Component.onCompleted: pageModel.appear()

    Column {
        anchors.centerIn: parent
        spacing: 8
        OnboardingAppIcon {}
        OnboardingSpacer {}
        Column {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 8
            OnboardingHeading {
                title: "Select your Microphone"
                subtitle: "Using the default microphone is recommended"
                subtitleBottomPadding: 20
            }
            Item {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 250 * 1.2
                height: 24 * 1.2
                SettingsPicker {
                    objectName: "devicePicker"
                    anchors.centerIn: parent
                    anchors.horizontalCenterOffset: -6
                    width: 250
                    scale: 1.2
                    enabled: !pageModel.useDefaultAudioDevice
                    model: pageModel.devices
                    textRole: "name"
                    valueRole: "uniqueID"
                    value: pageModel.selectedDeviceID
                    onChosen: (value) => pageModel.selectedDeviceID = value
                }
            }
            Item {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 230
                height: 30
                Text {
                    anchors.left: parent.left
                    anchors.bottom: parent.bottom
                    text: "Always use default"
                    font.pixelSize: 16
                    color: Theme.primary
                }
                SettingsSwitch {
                    objectName: "defaultSwitch"
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    checked: pageModel.useDefaultAudioDevice
                    onToggled: (on) => pageModel.useDefaultAudioDevice = on
                }
            }
        }
        OnboardingSpacer {}
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 8
            PageBackButton { anchors.verticalCenter: parent.verticalCenter; onClicked: page.flow.back() }
            OnboardingButton {
                title: pageModel.buttonTitle
                onTriggered: pageModel.pressMainButton()
            }
        }
        Text {
            objectName: "refusal"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 420
            visible: text.length > 0
            text: pageModel.refusal
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: Theme.bodySize
            color: Theme.secondary
        }
    }
}
