import QtQuick
import Sayloft.Kit

// One recording of the list: its preview line and its date, time and duration on a
// rounded card, outlined in blue while selected.
Item {
    id: root
    required property string preview
    required property string dateString
    required property string timeRangeString
    required property string durationString
    required property bool selected
    signal clicked(bool extend)
    signal contextMenuRequested()

    objectName: "recordingRow"
    implicitHeight: card.height

    // A screen reader reads the row by its text; a press selects it.
    Accessible.role: Accessible.ListItem
    Accessible.name: [root.preview, root.dateString + " " + root.timeRangeString, root.durationString]
        .map((part) => part.trim()).filter((part) => part.length > 0).join(", ")
    Accessible.selectable: true
    Accessible.selected: root.selected
    Accessible.onPressAction: root.clicked(false)

    Rectangle {
        id: card
        x: 8
        width: root.width - 16
        height: content.implicitHeight + 16
        radius: 8
        color: Theme.isDark ? Qt.rgba(0.1, 0.1, 0.1, 1) : Qt.rgba(0.95, 0.95, 0.95, 1)
        Rectangle {
            anchors.fill: parent
            radius: 8
            visible: root.selected
            color: Theme.alpha(Theme.systemBlue, 0.1)
            border.width: 1
            border.color: Theme.systemBlue
        }
        Column {
            id: content
            x: 12
            y: 8
            width: card.width - 24
            spacing: 8
            Text {
                width: parent.width
                text: root.preview
                elide: Text.ElideRight
                maximumLineCount: 1
                textFormat: Text.PlainText
                color: Theme.isDark ? "#ffffff" : "#000000"
                font.pixelSize: Theme.bodySize
            }
            Item {
                width: parent.width
                height: date.implicitHeight
                Row {
                    spacing: 6
                    Text { id: date; text: root.dateString; color: Theme.secondary; font.pixelSize: 11 }
                    Text { text: root.timeRangeString; color: Theme.primary; font.pixelSize: 11 }
                }
                Text {
                    anchors.right: parent.right
                    text: root.durationString
                    color: Theme.secondary
                    font.pixelSize: 11
                }
            }
        }
        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.LeftButton | Qt.RightButton
            onClicked: (mouse) => {
                if (mouse.button === Qt.RightButton)
                    root.contextMenuRequested()
                else
                    root.clicked((mouse.modifiers & Qt.ShiftModifier) !== 0)
            }
        }
    }
}
