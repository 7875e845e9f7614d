import QtQuick

// A blurred drop shadow behind a rounded shape, drawn as a few widening translucent
// plates (the software renderer has no blur).
Item {
    id: root
    property real cornerRadius: 6
    property real blur: 20
    property real offsetY: 16
    property real shadowOpacity: 0.33
    property int steps: 6
    z: -1
    Repeater {
        model: root.steps
        Rectangle {
            required property int index
            readonly property real grow: root.blur * (index + 1) / root.steps
            x: -grow / 2
            y: root.offsetY - grow / 2
            width: root.width + grow
            height: root.height + grow
            radius: root.cornerRadius + grow / 2
            color: Qt.rgba(0, 0, 0, root.shadowOpacity / root.steps)
        }
    }
}
