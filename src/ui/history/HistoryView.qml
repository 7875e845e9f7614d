import QtQuick
import QtQuick.Window
import QtQuick.Controls.Basic as Basic
import Sayloft.Kit
import Sayloft.History

// The history window's root: the list of recordings beside the selected one's detail.
Rectangle {
    id: root
    required property HistoryManager historyManager
    readonly property string title: "History"
    readonly property HistoryViewModel viewModel: detailModel
    readonly property HistoryListViewModel listViewModel: listModel
    // Whether the list column shows: the user hides and shows it with the toggle at the
    // detail column's leading edge; it keeps its state while the window lives.
    property bool listColumnVisible: true
    // The list column while shown, the main column and, while open, the sidebar at their least.
    readonly property int minimumWidth: (listColumnVisible ? 250 : 0) + mainMinimumWidth
                                        + (detailModel.showDetailSidebar ? 350 : 0)
    // 400, or more where the detail's toolbar needs it.
    readonly property int mainMinimumWidth: detailLoader.item ? detailLoader.item.mainMinimumWidth : 400
    readonly property int minimumHeight: 400

    implicitWidth: 750
    implicitHeight: 900
    color: Theme.windowBackground

    // The hosting window keeps room for the columns.
    Binding {
        target: root.Window.window
        when: root.Window.window !== null
        property: "minimumWidth"
        value: root.minimumWidth
    }
    Binding {
        target: root.Window.window
        when: root.Window.window !== null
        property: "minimumHeight"
        value: root.minimumHeight
    }

    HistoryViewModel {
        id: detailModel
        historyManager: root.historyManager
    }
    HistoryListViewModel {
        id: listModel
        historyManager: root.historyManager
    }

    Basic.SplitView {
        id: split
        objectName: "historySplit"
        anchors.fill: parent
        orientation: Qt.Horizontal
        handle: Rectangle {
            implicitWidth: 1
            color: Theme.separator
        }

        HistoryListView {
            objectName: "listColumn"
            visible: root.listColumnVisible
            Basic.SplitView.minimumWidth: 250
            Basic.SplitView.preferredWidth: 250
            listViewModel: listModel
            historyManager: root.historyManager
        }

        Item {
            Basic.SplitView.fillWidth: true
            Basic.SplitView.minimumWidth: root.mainMinimumWidth

            Text {
                objectName: "noRecording"
                anchors.centerIn: parent
                visible: !detailModel.hasRecording
                text: "No recording selected"
                color: Theme.secondary
                font.pixelSize: Theme.bodySize
            }
            Loader {
                id: detailLoader
                anchors.fill: parent
                active: detailModel.hasRecording
                sourceComponent: Component {
                    HistoryDetailView {
                        viewModel: detailModel
                        historyManager: root.historyManager
                        leadingInset: listToggle.width + 8
                    }
                }
            }
            HistoryIconButton {
                id: listToggle
                objectName: "listColumnToggle"
                x: 8
                y: (44 - height) / 2
                symbol: "sidebar.leading"
                symbolSize: 15
                help: root.listColumnVisible ? "Hide recordings" : "Show recordings"
                isOn: root.listColumnVisible
                onClicked: root.listColumnVisible = !root.listColumnVisible
            }
        }
    }
}
