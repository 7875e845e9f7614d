import QtQuick
import QtQuick.Controls.Basic as Basic
import QtQuick.Layouts
import Sayloft.Kit
import Sayloft.History

// The recording's text as one row per run of one speaker: the text, a pill that plays
// from the run's start and lights while the position lies inside it, and the speaker.
ListView {
    id: root
    required property HistoryViewModel viewModel
    required property HistorySegmentModel segments
    objectName: "speakerSegments"
    model: segments
    clip: true
    spacing: 8
    topMargin: 8
    boundsBehavior: Flickable.StopAtBounds
    Basic.ScrollBar.vertical: Basic.ScrollBar { policy: Basic.ScrollBar.AlwaysOn }

    delegate: Item {
        id: row
        required property int index
        required property string text
        required property real start
        required property real end
        required property bool hasSpeaker
        required property string speakerName
        required property string startLabel
        required property string endLabel
        objectName: "segmentRow"
        width: root.width
        implicitHeight: column.implicitHeight + 16
        readonly property bool active: {
            root.viewModel.playback.playbackTime // re-evaluated on every tick
            return root.viewModel.isSegmentActive(start, end)
        }

        Column {
            id: column
            x: 16
            y: 8
            width: Math.min(700, row.width - 32)
            spacing: 6
            SelectableTextView {
                width: parent.width
                text: row.text
            }
            RowLayout {
                width: parent.width
                opacity: 0.8
                Basic.AbstractButton {
                    id: pill
                    objectName: "segmentPill"
                    implicitWidth: pillRow.implicitWidth + 16
                    implicitHeight: pillRow.implicitHeight + 4
                    onClicked: root.viewModel.playback.startPlayback(row.start)
                    readonly property color ink: row.active ? "#000000" : Theme.primary
                    background: Rectangle {
                        radius: 12
                        color: row.active ? "orange" : Theme.alpha(Theme.primary, 0.1)
                    }
                    contentItem: Item {
                        Row {
                            id: pillRow
                            anchors.centerIn: parent
                            spacing: 4
                            HistorySymbol {
                                anchors.verticalCenter: parent.verticalCenter
                                name: row.active && root.viewModel.playback.playbackActive ? "pause.fill" : "play.fill"
                                color: pill.ink
                                size: 11
                            }
                            Text { text: row.startLabel; color: pill.ink; font.pixelSize: 12 }
                            HistorySymbol { anchors.verticalCenter: parent.verticalCenter; name: "arrow.forward"; color: pill.ink; size: 11 }
                            Text { text: row.endLabel; color: pill.ink; font.pixelSize: 12 }
                        }
                    }
                }
                Item { Layout.fillWidth: true }
                Basic.AbstractButton {
                    objectName: "speakerButton"
                    visible: row.hasSpeaker
                    implicitWidth: nameLabel.implicitWidth
                    implicitHeight: nameLabel.implicitHeight
                    onClicked: root.viewModel.openSpeakersSidebar()
                    contentItem: Text { id: nameLabel; text: row.speakerName; color: Theme.primary; font.pixelSize: Theme.bodySize }
                }
            }
        }
        Rectangle {
            anchors.bottom: parent.bottom
            x: 16
            width: column.width
            height: 1
            color: Theme.separator
        }
    }
}
