import QtQuick
import Sayloft.Kit

// A page's heading: the main line and the explanatory line below it.
Column {
    id: root
    property string title
    property string subtitle
    property real subtitleBottomPadding: 0
    spacing: 8
    anchors.horizontalCenter: parent ? parent.horizontalCenter : undefined
    Text {
        objectName: "pageTitle"
        anchors.horizontalCenter: parent.horizontalCenter
        text: root.title
        textFormat: Text.PlainText
        font.pixelSize: 20
        color: Theme.contrast
    }
    Text {
        objectName: "pageSubtitle"
        anchors.horizontalCenter: parent.horizontalCenter
        text: root.subtitle
        textFormat: Text.PlainText
        font.pixelSize: 16
        color: Theme.primary
        bottomPadding: root.subtitleBottomPadding
    }
}
