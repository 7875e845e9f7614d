import QtQuick
import QtQuick.Controls.Basic as Basic
import Sayloft.Kit

// A row of segments over a model with a "mode" role; the segment whose mode equals
// currentValue is raised. Shows the model's shortTitle, or its icon with its title as
// help text. Disabled: shown, but does not react.
Item {
    id: root
    property QtObject model
    property int currentValue: 0
    property bool showIcons: false
    property bool disabled: false
    signal activated(int value)

    implicitWidth: row.implicitWidth + 4
    implicitHeight: showIcons ? 26 : 24
    opacity: disabled ? 0.5 : 1

    Rectangle {
        anchors.fill: parent
        radius: 6
        color: Theme.alpha(Theme.systemGray, 0.18)
    }
    Row {
        id: row
        anchors.centerIn: parent
        spacing: 0
        Repeater {
            model: root.model
            delegate: Basic.AbstractButton {
                id: segment
                required property int index
                required property int mode
                required property string title
                required property string shortTitle
                required property string symbol
                objectName: "segment-" + shortTitle
                readonly property bool chosen: mode === root.currentValue
                implicitWidth: root.showIcons ? 34 : Math.max(56, label.implicitWidth + 20)
                implicitHeight: root.implicitHeight - 4
                hoverEnabled: true
                Basic.ToolTip.visible: root.showIcons && hovered
                Basic.ToolTip.text: title
                Basic.ToolTip.delay: 600
                onClicked: if (!root.disabled) root.activated(mode)
                background: Rectangle {
                    radius: 5
                    color: segment.chosen ? (Theme.isDark ? "#636366" : "#ffffff") : "transparent"
                    border.width: segment.chosen && !Theme.isDark ? 0.5 : 0
                    border.color: Theme.separator
                }
                contentItem: Item {
                    Text {
                        id: label
                        anchors.centerIn: parent
                        visible: !root.showIcons
                        text: segment.shortTitle
                        color: Theme.primary
                        font.pixelSize: 12
                    }
                    HistorySymbol {
                        anchors.centerIn: parent
                        visible: root.showIcons
                        name: segment.symbol
                        size: 15
                    }
                }
            }
        }
    }
}
