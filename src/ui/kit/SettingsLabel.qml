import QtQuick

// The sidebar row of one settings tab: an icon tile and the tab's name.
Row {
    id: root
    property string name
    property string icon
    property bool opensWindow: false
    spacing: 0
    height: 32
    Item {
        width: 24
        height: 24
        anchors.verticalCenter: parent.verticalCenter
        // Shadow: black at 0.33, radius 2, 2 down.
        Rectangle {
            x: 0; y: 2; width: 24; height: 24; radius: 6
            color: Qt.rgba(0, 0, 0, 0.2)
        }
        Rectangle {
            objectName: "tile"
            anchors.fill: parent
            radius: 5
            opacity: 0.75
            gradient: Gradient {
                GradientStop { position: 0; color: Theme.isDark ? "#ffffff" : "#000000" }
                GradientStop { position: 1; color: Theme.isDark ? "#e6e6e6" : "#262626" }
            }
        }
        SymbolImage {
            objectName: "tileSymbol"
            anchors.centerIn: parent
            name: root.icon
            size: 14
            color: Theme.isDark ? "black" : "white"
        }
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
