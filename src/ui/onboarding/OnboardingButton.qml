import QtQuick
import Sayloft.Kit

// The large main button of every onboarding page: a white plate with black text in the
// dark appearance, a black one with white text in the light one, grey and inert while
// isDisabled. Ctrl+Return presses it, as its hint shows.
PrimaryButtonStyle {
    id: root
    property string title
    property bool shortcutEnabled: true
    signal triggered()
    objectName: "mainButton"
    text: title
    enabled: !isDisabled
    color: Theme.alpha(Theme.isDark ? "#ffffff" : "#000000", 0.9)
    textColor: Theme.alpha(Theme.isDark ? "#000000" : "#ffffff", 0.9)
    onClicked: root.triggered()

    Text {
        anchors.verticalCenter: parent.verticalCenter
        text: root.title
        font.pixelSize: 16
        font.weight: Font.Medium
        color: root.textColor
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
                color: root.textColor
            }
        }
    }

    SoftShadow {
        anchors.fill: parent
        cornerRadius: root.cornerRadius
        blur: 20
        offsetY: 16
        shadowOpacity: 0.33
    }

    Shortcut {
        sequences: ["Ctrl+Return", "Ctrl+Enter"]
        enabled: root.enabled && root.visible && root.shortcutEnabled
        onActivated: root.triggered()
    }
}
