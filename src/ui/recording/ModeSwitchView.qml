import QtQuick
import Sayloft.Kit
import Sayloft.Recording

// The mode switcher: one row per mode with its Alt+digit key cap, the active mode
// checked, one row highlighted for the keyboard.
Item {
    id: root
    required property ModeListModel modes
    property string activeModeKey
    property bool isMinimized: false
    // Alt+digit are grabbed from the desktop through it while the switcher shows.
    property KeyboardManager keyboard: null
    signal select(string key)
    signal close()
    readonly property alias switcher: switcher

    ModeSwitcherController {
        id: switcher
        modes: root.modes
        active: root.visible
        keyboard: root.keyboard
        onSelected: (key) => root.select(key)
    }

    Column {
        id: list
        objectName: "modeList"
        anchors.centerIn: parent
        width: Math.max(200, root.width - 32)
        spacing: 8
        Repeater {
            model: root.modes
            Item {
                id: row
                required property string key
                required property string name
                required property int index
                objectName: "modeRow" + index
                width: list.width
                height: content.implicitHeight + 16
                readonly property bool highlighted: switcher.hoverStates[row.key] === true
                Rectangle {
                    anchors.fill: parent
                    radius: root.isMinimized ? 0 : 8
                    color: row.highlighted ? Theme.alpha(Theme.contrast, 0.1) : "transparent"
                }
                Row {
                    id: content
                    x: 8
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - 16
                    spacing: 8
                    // A tap on the cap is the row's tap: one choice.
                    KeyButton {
                        id: cap
                        objectName: "modeKeyCap" + row.index
                        anchors.verticalCenter: parent.verticalCenter
                        label: "Alt " + (row.index + 1)
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        width: content.width - cap.width - mark.width - 16
                        text: row.name
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        color: Theme.primary
                        font.pixelSize: Theme.bodySize
                    }
                    SymbolImage {
                        id: mark
                        anchors.verticalCenter: parent.verticalCenter
                        size: 16
                        name: root.activeModeKey === row.key ? "checkmark.circle.fill" : "circle"
                        opacity: name === "circle" ? 0.6 : 1
                    }
                }
                HoverHandler { onHoveredChanged: switcher.setRowHovered(row.key, hovered) }
                TapHandler { onTapped: root.select(row.key) }
            }
        }
    }
}
