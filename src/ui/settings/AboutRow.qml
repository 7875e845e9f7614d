import QtQuick
import Sayloft.Kit
import Sayloft.Settings

// A label, then its value at the trailing end: plain text, or a link when url is set.
Item {
    id: row
    property string label
    property string value
    property string url
    property AboutPane pane: null
    width: parent ? parent.width : 300
    height: 26
    Text {
        anchors.left: parent.left
        anchors.bottom: parent.bottom
        text: row.label
        textFormat: Text.PlainText
        color: Theme.primary
        font.pixelSize: Theme.bodySize
    }
    Text {
        objectName: "value"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        text: row.value
        textFormat: Text.PlainText
        color: row.url.length ? Theme.systemBlue : Theme.primary
        font.pixelSize: Theme.bodySize
        MouseArea {
            anchors.fill: parent
            enabled: row.url.length > 0 && row.pane !== null
            cursorShape: Qt.PointingHandCursor
            onClicked: row.pane.openLink(row.url)
        }
    }
}
