import QtQuick
import QtQuick.Controls.Basic as Basic

// A settings pane: a vertical scroll view with its indicator, holding the content in a
// column 550 wide, centred in a wider pane; in a narrower pane the column narrows to keep
// 16 at either side, down to minimumColumnWidth, below which the pane scrolls sideways.
Basic.ScrollView {
    id: root
    default property alias content: column.data
    readonly property int columnWidth: 550
    readonly property int standardPadding: 16
    readonly property int minimumColumnWidth: 360
    readonly property int shownColumnWidth: Math.max(minimumColumnWidth,
                                                     Math.min(columnWidth, availableWidth - 2 * standardPadding))
    clip: true
    contentWidth: Math.max(availableWidth, shownColumnWidth + 2 * standardPadding)
    Basic.ScrollBar.vertical.policy: Basic.ScrollBar.AlwaysOn
    Item {
        width: Math.max(root.availableWidth, column.width + 2 * root.standardPadding)
        implicitHeight: column.implicitHeight + 2 * root.standardPadding
        Column {
            id: column
            objectName: "settingsColumn"
            width: root.shownColumnWidth
            x: Math.max(root.standardPadding, (parent.width - width) / 2)
            y: root.standardPadding
            spacing: 8
        }
    }
}
