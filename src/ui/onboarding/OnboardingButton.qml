import QtQuick
import QtQuick.Window
import Sayloft.Kit

// The large main button of every onboarding page: a white plate with black text in the
// dark appearance, a black one with white text in the light one, grey and inert while
// isDisabled. Ctrl+Return presses it, as its hint shows.
Item {
    id: root
    property string title
    property bool isDisabled: false
    property bool shortcutEnabled: true
    signal triggered()
    objectName: "mainButton"
    implicitWidth: button.implicitWidth
    implicitHeight: button.implicitHeight

    SoftShadow {
        anchors.fill: parent
        scale: button.scale
        cornerRadius: button.cornerRadius
        blur: 20
        offsetY: 16
        shadowOpacity: 0.14
        steps: 8
    }

    PrimaryButtonStyle {
        id: button
        objectName: "mainButtonControl"
        anchors.fill: parent
        text: root.title
        enabled: !root.isDisabled
        isDisabled: root.isDisabled
        color: Theme.isDark ? Qt.rgba(1, 1, 1, 0.9) : Qt.rgba(0, 0, 0, 0.9)
        textColor: Theme.isDark ? Qt.rgba(0, 0, 0, 0.9) : Qt.rgba(1, 1, 1, 0.9)
        onClicked: root.triggered()

        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: root.title
            textFormat: Text.PlainText
            font.pixelSize: 16
            font.weight: Font.Medium
            color: button.textColor
        }
        Item {
            width: hint.width + 8
            height: hint.height
            anchors.verticalCenter: parent.verticalCenter
            Rectangle {
                id: hint
                x: 8
                width: hintText.implicitWidth + 8
                height: hintText.implicitHeight + 4
                radius: 4
                color: Theme.isDark ? Qt.rgba(0, 0, 0, 0.1) : Qt.rgba(1, 1, 1, 0.2)
                Text {
                    id: hintText
                    anchors.centerIn: parent
                    text: "Ctrl Enter"
                    font.pixelSize: 14
                    color: button.textColor
                }
            }
        }
    }

    Shortcut {
        sequences: ["Ctrl+Return", "Ctrl+Enter"]
        // A page the flow has just left may linger until it is deleted: only the page
        // in the window answers.
        enabled: !root.isDisabled && root.visible && root.shortcutEnabled && root.Window.window !== null
        onActivated: root.triggered()
    }
}
