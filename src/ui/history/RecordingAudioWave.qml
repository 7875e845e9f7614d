import QtQuick
import Sayloft.Kit
import Sayloft.History

// One thin bar per run of samples; the bars at the position are taller and stronger,
// the hovered one orange at full height, and a click seeks to its run's start.
Item {
    id: root
    required property WaveformModel waveform
    objectName: "waveform"
    implicitWidth: bars.implicitWidth
    implicitHeight: 25

    Row {
        id: bars
        anchors.verticalCenter: parent.verticalCenter
        spacing: 0
        Repeater {
            model: root.waveform
            delegate: Item {
                id: cell
                required property int index
                required property int barHeight
                required property real barOpacity
                required property bool hovered
                objectName: "waveBar"
                width: 3
                height: 50
                Rectangle {
                    anchors.centerIn: parent
                    width: 2
                    height: cell.barHeight
                    color: cell.hovered ? "orange" : Theme.contrast
                    opacity: cell.barOpacity
                }
                MouseArea {
                    anchors.fill: parent
                    hoverEnabled: true
                    onEntered: root.waveform.enter(cell.index)
                    onExited: root.waveform.leave(cell.index)
                    onClicked: root.waveform.click(cell.index)
                }
            }
        }
    }
}
