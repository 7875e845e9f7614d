import QtQuick
import Sayloft.Kit
import Sayloft.Onboarding

// Page 4: a first dictation with the shortcut, coached by the recording notifications.
Item {
    id: page
    required property OnboardingFlow flow
    property ShortcutRegistrar registrar
    readonly property DictationPageModel model: pageModel
    objectName: "dictationPage"
    implicitWidth: 454
    implicitHeight: 450

    DictationPageModel {
        id: pageModel
        registrar: page.registrar
        onCompleted: page.flow.next()
    }
    Component.onDestruction: pageModel.stop()

    Column {
        anchors.centerIn: parent
        spacing: 8
        OnboardingAppIcon {}
        OnboardingSpacer {}
        Column {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 8
            OnboardingHeading {
                title: pageModel.title
                subtitle: pageModel.subtitle
                subtitleBottomPadding: 12
            }
            Item {
                anchors.horizontalCenter: parent.horizontalCenter
                width: caps.width
                height: caps.height + 20
                Row {
                    id: caps
                    objectName: "keyCaps"
                    spacing: 8
                    scale: pageModel.keyScale
                    Behavior on scale { NumberAnimation { duration: 300; easing.type: Easing.OutBack } }
                    Repeater {
                        model: pageModel.keyCaps
                        KeyCap {
                            required property string modelData
                            label: modelData
                        }
                    }
                }
            }
            Column {
                objectName: "recorderBlock"
                anchors.horizontalCenter: parent.horizontalCenter
                visible: pageModel.offerRecorder
                spacing: 6
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: pageModel.shortcutProblem
                    textFormat: Text.PlainText
                    font.pixelSize: Theme.bodySize
                    color: Theme.primary
                }
                ShortcutRecorder {
                    objectName: "shortcutRecorder"
                    anchors.horizontalCenter: parent.horizontalCenter
                    shortcutText: pageModel.shortcutText
                    onRecorded: (key, modifiers, sequence) => pageModel.recordShortcut(key, modifiers)
                }
            }
            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 2
                opacity: 0.8
                Text {
                    text: "If you already know what you're doing, feel free to "
                    font.pixelSize: Theme.bodySize
                    color: Theme.primary
                }
                Text {
                    objectName: "skipThis"
                    text: "skip this"
                    font.pixelSize: Theme.bodySize
                    color: Theme.systemBlue
                    TapHandler { onTapped: pageModel.skip() }
                    HoverHandler { cursorShape: Qt.PointingHandCursor }
                }
            }
            PageBackButton {
                anchors.horizontalCenter: parent.horizontalCenter
                onClicked: page.flow.back()
            }
        }
    }
}
