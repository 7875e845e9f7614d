import QtQuick
import Sayloft.Kit

// A face's background: the window's top-to-bottom gradient, with the window's corner
// radius on the corners that lie on the window's edge.
Item {
    id: root
    property real radius: 16
    property bool roundTop: true
    property bool roundBottom: true
    property bool transparent: false
    clip: true
    Rectangle {
        x: 0
        y: root.roundTop ? 0 : -root.radius
        width: root.width
        height: root.height + (root.roundTop ? 0 : root.radius) + (root.roundBottom ? 0 : root.radius)
        radius: root.radius
        visible: !root.transparent
        gradient: Gradient {
            GradientStop { position: 0; color: Theme.isDark ? Qt.rgba(0.1, 0.1, 0.1, 1) : Qt.rgba(0.95, 0.95, 0.95, 1) }
            GradientStop { position: 1; color: Theme.isDark ? "black" : "white" }
        }
    }
}
