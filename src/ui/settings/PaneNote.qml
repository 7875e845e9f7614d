import QtQuick
import Sayloft.Kit

// What a pane of another module shows until it is plugged in.
Item {
    id: root
    property string text
    Text {
        anchors.centerIn: parent
        text: root.text
        textFormat: Text.PlainText
        color: Theme.secondary
        font.pixelSize: Theme.title3Size
    }
}
