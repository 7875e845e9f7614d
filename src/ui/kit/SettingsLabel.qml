import QtQuick

// The sidebar row of one settings tab: an icon tile and the tab's name, and an arrow
// when the row opens a window of its own.
Row {
    id: root
    property string name
    property string icon
    property bool opensWindow: false
    spacing: 0
    height: 32
    IconTile {
        anchors.verticalCenter: parent.verticalCenter
        icon: root.icon
    }
    Text {
        anchors.verticalCenter: parent.verticalCenter
        leftPadding: 10
        text: root.name
        textFormat: Text.PlainText
        font.pixelSize: Theme.title3Size
        color: Theme.primary
    }
    Item { width: root.opensWindow ? 8 : 0; height: 1 }
    SymbolImage {
        anchors.verticalCenter: parent.verticalCenter
        visible: root.opensWindow
        name: "arrow.up.forward"
        size: 12
        color: Theme.secondary
    }
}
