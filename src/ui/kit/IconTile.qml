import QtQuick

// A 24 x 24 tile holding a symbol: black in the light appearance with a white symbol,
// white in the dark one with a black symbol, on a faint shadow two points down.
Item {
    id: root
    property string icon
    property real size: 24
    implicitWidth: size
    implicitHeight: size
    // Shadow: black at 0.33, radius 2, 2 down.
    Rectangle {
        x: 0; y: 2; width: root.width; height: root.height; radius: 6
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
        size: Math.round(root.size * 14 / 24)
        color: Theme.isDark ? "black" : "white"
    }
}
