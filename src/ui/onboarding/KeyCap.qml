import QtQuick
import Sayloft.Kit

// One drawn key of the shortcut: a dark key top standing 5 points above its side. The
// space bar is 200 wide with its label centred; other keys are 100 wide (60 for a single
// character) with the label at the lower right.
Item {
    id: root
    property string label
    readonly property bool isSpace: label === "spacebar"
    implicitWidth: isSpace ? 200 : (label.length === 1 ? 60 : 100)
    implicitHeight: 60

    Rectangle {
        y: 5
        width: parent.width
        height: parent.height
        radius: 8
        gradient: Gradient {
            GradientStop { position: 0; color: Qt.rgba(0.25, 0.25, 0.25, 1) }
            GradientStop { position: 1; color: Qt.rgba(0.2, 0.2, 0.2, 1) }
        }
        border.width: 1
        border.color: Qt.rgba(0, 0, 0, 0.5)
    }
    SoftShadow {
        anchors.fill: parent
        cornerRadius: 8
        blur: 5
        offsetY: 5
        shadowOpacity: 0.33
        steps: 3
    }
    Rectangle {
        anchors.fill: parent
        radius: 8
        gradient: Gradient {
            GradientStop { position: 0; color: Qt.rgba(0.35, 0.35, 0.35, 1) }
            GradientStop { position: 1; color: Qt.rgba(0.25, 0.25, 0.25, 1) }
        }
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, Theme.isDark ? 0.15 : 0.3)
    }
    Text {
        objectName: "keyLabel"
        text: root.label
        textFormat: Text.PlainText
        color: "white"
        font.pixelSize: 14
        font.weight: Font.DemiBold
        anchors.centerIn: root.isSpace ? parent : undefined
        anchors.right: root.isSpace ? undefined : parent.right
        anchors.bottom: root.isSpace ? undefined : parent.bottom
        anchors.rightMargin: 12
        anchors.bottomMargin: 16
    }
}
