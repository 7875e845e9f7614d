import QtQuick
import Sayloft.Kit

// Shrinks the window or brings it back (posts toggleRecordingWindowMinimize).
Item {
    id: root
    property bool isMinimized: false
    readonly property bool isHovered: hover.hovered
    implicitWidth: 16
    implicitHeight: 16
    SymbolImage {
        anchors.centerIn: parent
        name: root.isMinimized ? "arrow.up.left.and.arrow.down.right" : "arrow.down.right.and.arrow.up.left"
        size: 16
        opacity: root.isHovered ? 0.5 : 0.25
        Behavior on opacity { NumberAnimation { duration: 200; easing.type: Easing.InOutQuad } }
    }
    HoverHandler { id: hover }
    TapHandler { onTapped: Notifications.toggleRecordingWindowMinimize() }
}
