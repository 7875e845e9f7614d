import QtQuick
import Sayloft.Kit

// A key cap: the label on a faint rounded plate (white in the dark appearance, black
// in the light one, at 0.1). A label only; it has no action of its own.
Item {
    id: root
    property string label
    property color plateColor: Theme.contrast
    property color textColor: Theme.primary
    implicitWidth: text.implicitWidth + 12
    implicitHeight: text.implicitHeight + 4
    Rectangle {
        objectName: "plate"
        anchors.fill: parent
        radius: 4
        color: Theme.alpha(root.plateColor, 0.1)
    }
    Text {
        id: text
        anchors.centerIn: parent
        text: root.label
        textFormat: Text.PlainText
        font.pixelSize: 12
        color: root.textColor
    }
}
