import QtQuick
import QtQuick.Controls.Basic as Basic
import Sayloft.Kit

// One stored replacement: what it looks for, what it puts in its place, a chevron. A
// click opens it in the panel; its context menu deletes it.
Rectangle {
    id: row
    required property int index
    required property string original
    required property string withText
    signal clicked()
    signal deleteRequested()
    objectName: "replacementRow_" + index
    // A screen reader reads the row by its two texts; a press opens it.
    Accessible.role: Accessible.ListItem
    Accessible.name: row.original + ", " + row.withText
    Accessible.onPressAction: row.clicked()
    height: 40
    radius: 8
    color: Theme.alpha(Theme.systemGray, 0.05)
    border.color: Theme.alpha(Theme.systemGray, 0.25)
    border.width: 1
    Row {
        x: 16
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8
        Text {
            width: 200
            text: row.original
            textFormat: Text.PlainText
            maximumLineCount: 1
            elide: Text.ElideRight
            color: Theme.primary
            font.pixelSize: Theme.bodySize
        }
        Text {
            width: 250
            text: row.withText.replace(/\n/g, " ")
            textFormat: Text.PlainText
            maximumLineCount: 1
            elide: Text.ElideRight
            color: Theme.primary
            font.pixelSize: Theme.bodySize
        }
    }
    SymbolImage {
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        name: "chevron.right"
        color: Theme.secondary
        size: 12
    }
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        onClicked: (mouse) => {
            if (mouse.button === Qt.RightButton)
                menu.popup()
            else
                row.clicked()
        }
    }
    Basic.Menu {
        id: menu
        Basic.MenuItem {
            objectName: "deleteReplacement"
            text: "Delete"
            icon.source: "image://symbol/trash"
            onTriggered: row.deleteRequested()
        }
    }
}
