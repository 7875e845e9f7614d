import QtQuick
import QtQuick.Shapes
import Sayloft.Kit

// A download's progress as a blue ring from the top, clockwise, over a faint full ring.
Item {
    id: root
    required property real progress
    property real lineWidth: 3
    // The progress drawn, easing out towards progress.
    property real shownProgress: progress
    Behavior on shownProgress { NumberAnimation { duration: 250; easing.type: Easing.OutQuad } }
    readonly property real diameter: Math.min(width, height > 0 ? height : width)
    readonly property real sweepAngle: 360 * Math.max(0, Math.min(1, shownProgress))
    implicitWidth: 30
    implicitHeight: 30

    Shape {
        anchors.centerIn: parent
        width: root.diameter
        height: root.diameter
        ShapePath {
            objectName: "track"
            strokeColor: Theme.alpha(Theme.systemBlue, root.progress === 0 ? 0 : 0.3)
            strokeWidth: root.lineWidth
            fillColor: "transparent"
            capStyle: ShapePath.FlatCap
            joinStyle: ShapePath.MiterJoin
            miterLimit: 10
            PathAngleArc {
                centerX: root.diameter / 2
                centerY: root.diameter / 2
                radiusX: (root.diameter - root.lineWidth) / 2
                radiusY: radiusX
                startAngle: -90
                sweepAngle: 360
            }
        }
        ShapePath {
            objectName: "arc"
            strokeColor: root.sweepAngle > 0 ? Theme.systemBlue : "transparent"
            strokeWidth: root.lineWidth
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            joinStyle: ShapePath.MiterJoin
            miterLimit: 10
            PathAngleArc {
                centerX: root.diameter / 2
                centerY: root.diameter / 2
                radiusX: (root.diameter - root.lineWidth) / 2
                radiusY: radiusX
                startAngle: -90
                sweepAngle: root.sweepAngle
            }
        }
    }
}
