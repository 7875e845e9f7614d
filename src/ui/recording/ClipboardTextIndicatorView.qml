import QtQuick
import QtQuick.Controls.Basic as Basic
import Sayloft.Kit

// Badge telling that copied or selected text is part of this dictation's context.
Item {
    id: root
    property bool isSelectedTextIndicatorHovered: hover.hovered
    implicitWidth: badge.width + 16
    implicitHeight: badge.height + 16
    Rectangle {
        id: badge
        x: 8
        y: 8
        width: row.implicitWidth + 16
        height: row.implicitHeight + 8
        radius: 10
        color: Theme.alpha(Theme.contrast, root.isSelectedTextIndicatorHovered ? 0.15 : 0)
        Behavior on color { ColorAnimation { duration: 200; easing.type: Easing.InQuad } }
        Row {
            id: row
            x: 8
            y: 4
            SymbolImage {
                anchors.verticalCenter: parent.verticalCenter
                name: "text.viewfinder"
                size: 14
                color: Theme.contrast
                opacity: root.isSelectedTextIndicatorHovered ? 0.8 : 0.5
            }
            Text {
                id: words
                anchors.verticalCenter: parent.verticalCenter
                text: root.isSelectedTextIndicatorHovered ? "Clipboard text found" : ""
                leftPadding: root.isSelectedTextIndicatorHovered ? 4 : 0
                color: Theme.contrast
                font.pixelSize: 12
                opacity: root.isSelectedTextIndicatorHovered ? 1 : 0
                Behavior on opacity {
                    enabled: root.isSelectedTextIndicatorHovered
                    SequentialAnimation {
                        PauseAnimation { duration: 350 }
                        NumberAnimation { duration: 350; easing.type: Easing.InQuad }
                    }
                }
            }
        }
        HoverHandler { id: hover }
        Basic.ToolTip.visible: hover.hovered
        Basic.ToolTip.delay: 800
        Basic.ToolTip.text: "Selected text included in context"
    }
}
