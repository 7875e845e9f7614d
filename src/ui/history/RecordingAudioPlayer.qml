import QtQuick
import QtQuick.Layouts
import Sayloft.Kit
import Sayloft.History

// The player bar: position, waveform and length above copy, folder, play, the display
// mode switch and the sidebar toggle; a short message when the audio cannot be played.
Rectangle {
    id: root
    required property HistoryViewModel viewModel
    readonly property HistoryPlayback playback: viewModel.playback
    objectName: "playerBar"
    color: Theme.isDark ? Qt.rgba(0.16, 0.16, 0.16, 1) : Qt.rgba(0.9, 0.9, 0.9, 1)
    implicitHeight: 150

    onWidthChanged: if (width > 0) viewModel.waveform.availableWidth = width

    ColumnLayout {
        anchors.centerIn: parent
        width: parent.width - 16
        spacing: 0

        RowLayout {
            objectName: "playerFirstRow"
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 20
            Layout.bottomMargin: 20
            spacing: 4
            Text {
                objectName: "positionLabel"
                Layout.preferredWidth: 40
                horizontalAlignment: Text.AlignHCenter
                text: root.viewModel.positionLabel
                color: Theme.primary
                font.pixelSize: 12
            }
            RecordingAudioWave {
                waveform: root.viewModel.waveform
            }
            Text {
                objectName: "lengthLabel"
                Layout.preferredWidth: 40
                horizontalAlignment: Text.AlignHCenter
                text: root.viewModel.durationLabel
                color: Theme.primary
                font.pixelSize: 12
            }
        }

        Text {
            objectName: "playerError"
            Layout.alignment: Qt.AlignHCenter
            visible: text.length > 0
            text: root.playback.playerError
            color: Theme.isDark ? "#ff6961" : "#c62828"
            font.pixelSize: 11
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 0
            Row {
                Layout.preferredWidth: 75
                spacing: 4
                HistoryIconButton {
                    objectName: "playerCopy"
                    symbol: "doc.on.doc"
                    help: "Copy to clipboard"
                    onClicked: root.viewModel.copyFromPlayerBar()
                }
                HistoryIconButton {
                    objectName: "playerFolder"
                    symbol: "folder"
                    help: "Show in file manager"
                    onClicked: root.viewModel.showInFileManager()
                }
            }
            Item { Layout.fillWidth: true }
            Item {
                Layout.preferredWidth: 125
                implicitHeight: playButton.implicitHeight
                HistoryIconButton {
                    id: playButton
                    objectName: "playButton"
                    anchors.centerIn: parent
                    symbol: root.playback.playbackActive ? "pause.circle.fill" : "play.circle.fill"
                    symbolSize: 32
                    onClicked: root.playback.togglePlayback()
                }
            }
            Item { Layout.fillWidth: true }
            Row {
                Layout.preferredWidth: 125
                layoutDirection: Qt.RightToLeft
                spacing: 6
                HistoryIconButton {
                    objectName: "playerSidebar"
                    symbol: "sidebar.trailing"
                    isOn: root.viewModel.showDetailSidebar
                    onClicked: root.viewModel.showDetailSidebar = !root.viewModel.showDetailSidebar
                }
                SegmentedPicker {
                    objectName: "playerModePicker"
                    anchors.verticalCenter: parent.verticalCenter
                    showIcons: true
                    model: root.viewModel.displayModeSwitchOptions
                    currentValue: root.viewModel.displayMode
                    disabled: root.viewModel.displayModeSwitchDisabled
                    onActivated: (value) => root.viewModel.displayMode = value
                }
            }
        }
    }
}
