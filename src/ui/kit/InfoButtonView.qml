import QtQuick
import QtQuick.Controls.Basic as Basic

// A question-mark button that explains a setting in a popover 300 wide.
Item {
    id: root
    property string infoText
    property bool showInfoAlert: false
    implicitWidth: 16
    implicitHeight: 16
    SymbolImage {
        anchors.centerIn: parent
        name: "questionmark.circle"
        color: Theme.secondary
        size: 16
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: root.showInfoAlert = !root.showInfoAlert
    }
    Basic.Popup {
        id: popup
        objectName: "infoPopup"
        visible: root.showInfoAlert
        x: root.width + 6
        y: (root.height - height) / 2
        width: 300
        padding: 16
        onClosed: root.showInfoAlert = false
        background: Rectangle {
            color: Theme.windowBackground
            radius: 8
            border.color: Theme.separator
        }
        contentItem: Text {
            text: root.infoText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            color: Theme.primary
            font.pixelSize: Theme.bodySize
            padding: 8
        }
    }
}
