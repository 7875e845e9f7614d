import QtQuick
import QtQuick.Controls.Basic as Basic

// A settings pane: a vertical scroll view with its indicator, holding the content in a
// column 550 wide with the standard padding inside it, centred in a wider pane. A narrower
// pane keeps the column's width and scrolls sideways, so nothing in it is cut.
Basic.ScrollView {
    id: root
    default property alias content: column.data
    readonly property int columnWidth: 550
    readonly property int standardPadding: 16
    // The width of what the column holds: its cards and rows.
    readonly property int contentColumnWidth: columnWidth - 2 * standardPadding
    readonly property bool scrollsSideways: availableWidth < columnWidth
    clip: true
    contentWidth: Math.max(availableWidth, columnWidth)
    Basic.ScrollBar.vertical.policy: Basic.ScrollBar.AlwaysOn
    Basic.ScrollBar.horizontal.policy: scrollsSideways ? Basic.ScrollBar.AlwaysOn : Basic.ScrollBar.AlwaysOff
    Item {
        width: Math.max(root.availableWidth, root.columnWidth)
        implicitHeight: column.implicitHeight + 2 * root.standardPadding
        Column {
            id: column
            objectName: "settingsColumn"
            width: root.contentColumnWidth
            x: Math.max(root.standardPadding, (parent.width - width) / 2)
            y: root.standardPadding
            spacing: 8
        }
    }
}
