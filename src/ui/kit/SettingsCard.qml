import QtQuick

// Rows on a faint rounded card with a thin border.
Item {
    id: root
    default property alias content: column.data
    readonly property int standardPadding: 16
    implicitWidth: column.implicitWidth + 2 * standardPadding
    implicitHeight: column.implicitHeight + 2 * standardPadding
    Rectangle {
        anchors.fill: parent
        radius: 6
        color: Theme.alpha(Theme.systemGray, 0.05)
        border.color: Theme.alpha(Theme.systemGray, 0.25)
        border.width: 1
    }
    Column {
        id: column
        x: root.standardPadding
        y: root.standardPadding
        width: root.width - 2 * root.standardPadding
        spacing: 8
    }
}
