import QtQuick
import QtQuick.Controls.Basic as Basic
import QtQuick.Layouts
import Sayloft.Kit
import Sayloft.History

// The selected recording: its text in the chosen display mode above the player bar, a
// toolbar, and the details or speakers sidebar.
Item {
    id: root
    required property HistoryViewModel viewModel
    required property HistoryManager historyManager
    // Room kept free at the toolbar's leading end for the window's list toggle.
    property int leadingInset: 0
    // The main column at its least: 400, or what its toolbar needs with the date on two lines
    // and "Copied" shown.
    readonly property int mainMinimumWidth: Math.max(400, 12 + leadingInset + 8 + toolbarRow.implicitWidth
                                                          - detailTitle.implicitWidth + detailTitle.Layout.minimumWidth
                                                          + (copiedLabel.visible ? 0 : copiedLabel.implicitWidth
                                                                                       + toolbarRow.spacing))

    // A detail view that appears after the selection was made shows its mode at once.
    Component.onCompleted: {
        viewModel.handleRecordingSelected()
        viewModel.reloadWaveformFromSelection()
    }
    Component.onDestruction: viewModel.stopPlayback()

    RowLayout {
        anchors.fill: parent
        spacing: 0

        ColumnLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumWidth: root.mainMinimumWidth
            spacing: 0

            // Toolbar.
            Rectangle {
                Layout.fillWidth: true
                Layout.preferredHeight: 44
                color: Theme.windowBackground
                RowLayout {
                    id: toolbarRow
                    anchors.fill: parent
                    anchors.leftMargin: 12 + root.leadingInset
                    anchors.rightMargin: 8
                    spacing: 6
                    // The date is never cut short: "Copied" gives way to it, and where the
                    // toolbar is narrow it takes a second line.
                    Text {
                        id: detailTitle
                        objectName: "detailTitle"
                        Layout.fillWidth: true
                        Layout.minimumWidth: Math.min(implicitWidth, 100)
                        text: root.viewModel.title
                        wrapMode: Text.Wrap
                        maximumLineCount: 2
                        lineHeight: 0.9
                        color: Theme.primary
                        font.pixelSize: Theme.bodySize
                        font.bold: true
                    }
                    Text {
                        id: copiedLabel
                        objectName: "copiedLabel"
                        // Room only while it shows.
                        Layout.preferredWidth: opacity > 0 ? implicitWidth : 0
                        visible: opacity > 0
                        text: "Copied"
                        color: Theme.secondary
                        font.pixelSize: Theme.bodySize
                        opacity: root.viewModel.showCopiedToClipboard ? 1 : 0
                        // Shown at once; fades out slowly.
                        Behavior on opacity {
                            NumberAnimation { duration: root.viewModel.showCopiedToClipboard ? 200 : 5000; easing.type: Easing.InOutQuad }
                        }
                    }
                    HistoryIconButton {
                        objectName: "toolbarCopy"
                        symbol: "doc.on.doc"
                        symbolSize: 15
                        help: "Copy to clipboard"
                        onClicked: root.viewModel.copyFromToolbar()
                    }
                    HistoryIconButton {
                        objectName: "toolbarFolder"
                        symbol: "folder"
                        symbolSize: 15
                        help: "Show in file manager"
                        onClicked: root.viewModel.showInFileManager()
                    }
                    SegmentedPicker {
                        objectName: "toolbarModePicker"
                        model: root.viewModel.displayModeSwitchOptions
                        currentValue: root.viewModel.displayMode
                        disabled: root.viewModel.displayModeSwitchDisabled
                        onActivated: (value) => root.viewModel.displayMode = value
                    }
                    HistoryIconButton {
                        objectName: "toolbarSidebar"
                        symbol: "sidebar.trailing"
                        symbolSize: 15
                        isOn: root.viewModel.showDetailSidebar
                        onClicked: root.viewModel.showDetailSidebar = !root.viewModel.showDetailSidebar
                    }
                }
                Rectangle {
                    anchors.bottom: parent.bottom
                    width: parent.width
                    height: 1
                    color: Theme.separator
                }
            }

            // The text of the display mode.
            Rectangle {
                Layout.fillWidth: true
                Layout.fillHeight: true
                color: Theme.isDark ? Qt.rgba(0.12, 0.12, 0.12, 1) : "#ffffff"
                clip: true

                Basic.ScrollView {
                    id: textScroll
                    anchors.fill: parent
                    visible: root.viewModel.displayMode !== HistoryTypes.Speakers
                    contentWidth: availableWidth
                    Basic.ScrollBar.vertical.policy: Basic.ScrollBar.AlwaysOn
                    Item {
                        width: textScroll.availableWidth
                        implicitHeight: shownText.implicitHeight + 32
                        SelectableTextView {
                            id: shownText
                            objectName: "displayedText"
                            x: 16
                            y: 16
                            width: Math.min(700, parent.width - 32)
                            text: root.viewModel.displayedText
                        }
                    }
                }
                SpeakerSegments {
                    anchors.fill: parent
                    visible: root.viewModel.displayMode === HistoryTypes.Speakers
                    viewModel: root.viewModel
                    segments: root.historyManager.segments
                }
            }

            RecordingAudioPlayer {
                Layout.fillWidth: true
                Layout.preferredHeight: 150
                viewModel: root.viewModel
            }
        }

        // The sidebar: details or speakers.
        Rectangle {
            objectName: "detailSidebar"
            visible: root.viewModel.showDetailSidebar
            Layout.fillHeight: true
            Layout.preferredWidth: 350
            Layout.minimumWidth: 350
            Layout.maximumWidth: 500
            color: Theme.windowBackground
            Rectangle { width: 1; height: parent.height; color: Theme.separator }

            Basic.ScrollView {
                anchors.fill: parent
                anchors.topMargin: 16
                contentWidth: availableWidth
                Column {
                    width: parent.width
                    spacing: 8
                    SegmentedPicker {
                        id: pagePicker
                        objectName: "sidebarPagePicker"
                        anchors.horizontalCenter: parent.horizontalCenter
                        visible: root.viewModel.selectedRecordingHasSpeakers
                        model: ListModel {
                            ListElement { mode: 0; title: "Details"; shortTitle: "Details"; symbol: "" }
                            ListElement { mode: 1; title: "Speakers"; shortTitle: "Speakers"; symbol: "" }
                        }
                        currentValue: root.viewModel.detailSidebarState
                        onActivated: (value) => root.viewModel.detailSidebarState = value
                    }
                    Loader {
                        x: 16
                        width: parent.width - 32
                        sourceComponent: root.viewModel.sidebarShowsSpeakers ? speakersPage : detailsPage
                    }
                }
            }
            Component {
                id: detailsPage
                RecordingMetadataView { viewModel: root.viewModel }
            }
            Component {
                id: speakersPage
                RecordingSpeakersView { historyManager: root.historyManager }
            }
        }
    }
}
