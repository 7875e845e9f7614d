import QtQuick

// A chevron that lights up under the pointer; a single click calls clicked().
Item {
    id: root
    signal clicked()
    property bool isHovered: hover.hovered
    implicitWidth: icon.width + 20
    implicitHeight: icon.height + 12
    Accessible.role: Accessible.Button
    Accessible.name: "Back"
    Accessible.onPressAction: root.clicked()
    Rectangle {
        anchors.fill: parent
        radius: 6
        color: Theme.alpha(Theme.systemGray, root.isHovered ? 0.15 : 0)
        Behavior on color { ColorAnimation { duration: 200 } }
    }
    SymbolImage {
        id: icon
        anchors.centerIn: parent
        name: "chevron.left"
        size: Theme.title2Size
    }
    HoverHandler { id: hover }
    TapHandler { onTapped: root.clicked() }
}
