import QtQuick
import Sayloft.Kit

// A contact link drawn as a raised light-grey key: icon and title on the leading side.
// It keeps its look in both appearances.
Item {
    id: root
    property string title
    property real titlePadding: 8
    default property alias icon: iconSlot.data
    signal clicked()
    implicitWidth: 150
    implicitHeight: row.implicitHeight + 12

    Rectangle {
        y: 2.5
        width: parent.width
        height: parent.height
        radius: 8
        gradient: Gradient {
            GradientStop { position: 0; color: Qt.rgba(0.7, 0.7, 0.7, 1) }
            GradientStop { position: 1; color: Qt.rgba(0.6, 0.6, 0.6, 1) }
        }
        border.width: 1
        border.color: Qt.rgba(0, 0, 0, 0.15)
    }
    SoftShadow {
        anchors.fill: parent
        cornerRadius: 8
        blur: 6
        offsetY: 4
        shadowOpacity: 0.05
        steps: 3
    }
    Rectangle {
        anchors.fill: parent
        radius: 8
        scale: tap.pressed ? 0.97 : 1
        gradient: Gradient {
            GradientStop { position: 0; color: Qt.rgba(0.9, 0.9, 0.9, 1) }
            GradientStop { position: 1; color: Qt.rgba(0.8, 0.8, 0.8, 1) }
        }
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, 0.3)
    }
    Row {
        id: row
        x: 6
        anchors.verticalCenter: parent.verticalCenter
        Item {
            id: iconSlot
            width: childrenRect.width
            height: childrenRect.height
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            leftPadding: root.titlePadding
            text: root.title
            textFormat: Text.PlainText
            font.pixelSize: 18
            color: Qt.rgba(0, 0, 0, 0.8)
        }
    }
    TapHandler {
        id: tap
        onTapped: root.clicked()
    }
}
