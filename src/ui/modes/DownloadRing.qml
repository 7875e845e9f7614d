import QtQuick
import QtQuick.Shapes
import Sayloft.Kit
import Sayloft.Modes

// A progress ring: a faint full circle and an arc from the top, clockwise.
Item {
    id: root
    property real progress: 0
    property real lineWidth: 6
    property color color: Theme.systemBlue
    width: 72
    height: 72
    Shape {
        anchors.fill: parent
        layer.enabled: true
        layer.samples: 4
        ShapePath {
            strokeColor: Theme.alpha(root.color, 0.25)
            strokeWidth: root.lineWidth
            fillColor: "transparent"
            PathAngleArc {
                centerX: root.width / 2; centerY: root.height / 2
                radiusX: (root.width - root.lineWidth) / 2; radiusY: radiusX
                startAngle: -90; sweepAngle: 360
            }
        }
        ShapePath {
            strokeColor: root.color
            strokeWidth: root.lineWidth
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            PathAngleArc {
                centerX: root.width / 2; centerY: root.height / 2
                radiusX: (root.width - root.lineWidth) / 2; radiusY: radiusX
                startAngle: -90; sweepAngle: 360 * Math.max(0, Math.min(1, root.progress))
            }
        }
    }
}
