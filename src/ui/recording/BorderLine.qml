import QtQuick

// A horizontal line across the width offered, `width` points thick.
Rectangle {
    property real lineWidth: 1
    implicitHeight: lineWidth
    height: lineWidth
    width: parent ? parent.width : 0
}
