import QtQuick
import QtQuick.Controls.Basic as Basic
import Sayloft.Kit

// An icon button with help text, in the kit's icon button style.
IconButtonStyle {
    id: root
    property string symbol
    property string help
    property real symbolSize: Theme.title2Size
    property bool isOn: false
    Basic.ToolTip.visible: hovered && help.length > 0
    Basic.ToolTip.text: help
    Basic.ToolTip.delay: 600
    implicitWidth: symbolSize + 10
    implicitHeight: symbolSize + 10
    backgroundColor: isOn ? Theme.alpha(Theme.systemGray, 0.25) : "transparent"
    cornerRadius: 6
    HistorySymbol {
        name: root.symbol
        size: root.symbolSize
        color: root.textColor
    }
}
