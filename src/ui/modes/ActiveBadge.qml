import QtQuick
import QtQuick.Controls.Basic as Basic
import Sayloft.Kit
import Sayloft.Modes

// "ACTIVE" with a green dot on a faint rounded background.
Rectangle {
    id: root
    objectName: "activeBadge"
    implicitWidth: row.implicitWidth + 12
    implicitHeight: row.implicitHeight + 4
    radius: 4
    color: Qt.rgba(0, 0, 0, Theme.isDark ? 0.2 : 0.1)
    Row {
        id: row
        anchors.centerIn: parent
        spacing: 4
        Rectangle { width: 6; height: 6; radius: 3; color: "#34c759"; anchors.verticalCenter: parent.verticalCenter }
        Text { text: "ACTIVE"; font.pixelSize: 10; font.weight: Font.Medium; color: Theme.primary }
    }
    HoverHandler { id: hover }
    Basic.ToolTip.visible: hover.hovered
    Basic.ToolTip.text: "This is the active mode"
}
