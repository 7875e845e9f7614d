import QtQuick

// A system symbol ("checkmark.circle.fill", "sparkles", ...) in one colour.
Image {
    id: root
    property string name
    property color color: Theme.primary
    property real size: 16
    width: size
    height: size
    fillMode: Image.PreserveAspectFit
    smooth: true
    sourceSize: Qt.size(Math.ceil(size * Screen.devicePixelRatio), Math.ceil(size * Screen.devicePixelRatio))
    source: name.length ? "image://symbol/" + name + "?color=" + encodeURIComponent(color.toString()) : ""
}
