import QtQuick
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

    implicitWidth: 750
    implicitHeight: 900
    color: Theme.windowBackground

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
            Basic.SplitView.minimumWidth: 250
            Basic.SplitView.preferredWidth: 250
            listViewModel: listModel
            historyManager: root.historyManager
        }

        Item {
            Basic.SplitView.fillWidth: true
            Basic.SplitView.minimumWidth: 400

            Text {
                objectName: "noRecording"
                anchors.centerIn: parent
                visible: !detailModel.hasRecording
                text: "No recording selected"
                color: Theme.secondary
                font.pixelSize: Theme.bodySize
            }
            Loader {
                anchors.fill: parent
                active: detailModel.hasRecording
                sourceComponent: Component {
                    HistoryDetailView {
                        viewModel: detailModel
                        historyManager: root.historyManager
                    }
                }
            }
        }
    }
}
