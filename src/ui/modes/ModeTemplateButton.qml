import QtQuick
import Sayloft.Kit
import Sayloft.Modes

// One template tile: icon tile and name; outlined when selected (half when hovered).
Item {
    id: root
    property string templateKey
    property string templateName
    property string templateIcon
    property bool isSelected: false
    readonly property bool isHovered: hover.hovered
    signal clicked(string key)
    implicitHeight: row.implicitHeight + 24
    implicitWidth: row.implicitWidth + 24

    Rectangle { anchors.fill: parent; radius: 6; color: Theme.quinary }
    Rectangle {
        objectName: "outline"
        anchors.fill: parent
        radius: 6
        color: "transparent"
        border.width: 2
        border.color: Theme.primary
        opacity: root.isSelected ? 1 : (root.isHovered ? 0.5 : 0)
        Behavior on opacity { NumberAnimation { duration: 200; easing.type: Easing.InOutQuad } }
    }
    Row {
        id: row
        x: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8
        TemplateIconTile { icon: root.templateIcon; anchors.verticalCenter: parent.verticalCenter }
        Text {
            text: root.templateName
            font.pixelSize: Theme.title3Size
            font.bold: true
            color: Theme.primary
            maximumLineCount: 1
            anchors.verticalCenter: parent.verticalCenter
        }
    }
    HoverHandler { id: hover }
    TapHandler { onTapped: root.clicked(root.templateKey) }
}
