import QtQuick
import QtQuick.Controls.Basic as Basic

// A settings pane: a vertical scroll view with its indicator, holding the content in a
// column exactly 550 wide, centred in a wider pane (with 16 at either side when there is
// room); a pane narrower than the column scrolls sideways.
Basic.ScrollView {
    id: root
    default property alias content: column.data
    readonly property int columnWidth: 550
    readonly property int standardPadding: 16
    clip: true
    contentWidth: Math.max(availableWidth, columnWidth)
    Basic.ScrollBar.vertical.policy: Basic.ScrollBar.AlwaysOn
    Item {
        width: Math.max(root.availableWidth, column.width)
        implicitHeight: column.implicitHeight + 2 * root.standardPadding
        Column {
            id: column
            objectName: "settingsColumn"
            width: root.columnWidth
            x: Math.max(0, (parent.width - width) / 2)
            y: root.standardPadding
            spacing: 8
        }
    }
}
