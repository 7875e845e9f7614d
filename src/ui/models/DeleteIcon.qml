import QtQuick
import Sayloft.Kit

// "minus.circle": red while the pointer is over it, gray otherwise; a click asks.
Item {
    id: root
    signal clicked()
    readonly property bool deleteIsHovered: hover.hovered
    readonly property color symbolColor: symbol.color
    implicitWidth: 30
    implicitHeight: 22
    SymbolImage {
        id: symbol
        anchors.centerIn: parent
        name: "minus.circle"
        size: 22
        color: root.deleteIsHovered ? "#ff3b30" : Theme.systemGray
        Behavior on color { ColorAnimation { duration: 200; easing.type: Easing.InOutQuad } }
    }
    HoverHandler { id: hover; cursorShape: Qt.PointingHandCursor }
    TapHandler { onTapped: root.clicked() }
}
