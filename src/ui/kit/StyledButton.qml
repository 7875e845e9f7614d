import QtQuick
import QtQuick.Controls.Basic as Basic

// The shared body of the button styles: the label (text, or content given as children)
// padded, on a rounded background, clipped, scaled while pressed.
Basic.Button {
    id: control
    // Colours only: the style does not disable the button.
    property bool isDisabled: false
    property color textColor: Theme.primary
    property real textSize: Theme.bodySize
    property color backgroundColor: "transparent"
    property real cornerRadius: 5
    property real pressedScale: 0.95
    property real labelPaddingX: 12
    property real labelPaddingY: 6
    property real outlineWidth: 0
    property bool clipped: true
    default property alias labelContent: customLabel.data

    leftPadding: labelPaddingX
    rightPadding: labelPaddingX
    topPadding: labelPaddingY
    bottomPadding: labelPaddingY
    hoverEnabled: true
    scale: down ? pressedScale : 1
    font.pixelSize: textSize

    contentItem: Item {
        implicitWidth: customLabel.children.length ? customLabel.implicitWidth : label.implicitWidth
        implicitHeight: customLabel.children.length ? customLabel.implicitHeight : label.implicitHeight
        Text {
            id: label
            anchors.centerIn: parent
            visible: customLabel.children.length === 0
            text: control.text
            color: control.textColor
            font: control.font
        }
        Row {
            id: customLabel
            anchors.centerIn: parent
            spacing: 4
        }
    }
    background: Rectangle {
        radius: control.clipped ? control.cornerRadius : 0
        color: control.backgroundColor
        border.width: control.outlineWidth
        border.color: control.textColor
        scale: control.outlineWidth > 0 && control.down ? control.pressedScale : 1
    }
}
