import QtQuick
import QtQuick.Controls.Basic as Basic
import Sayloft.Kit
import Sayloft.History

// The search field over the recordings, newest first, with paging and the row menu.
Item {
    id: root
    required property HistoryListViewModel listViewModel
    required property HistoryManager historyManager

    Basic.TextField {
        id: search
        objectName: "searchField"
        x: 8
        y: 8
        width: root.width - 16
        placeholderText: "Search recordings"
        text: root.listViewModel.searchText
        onTextEdited: root.listViewModel.searchText = text
        color: Theme.primary
        placeholderTextColor: Theme.placeholder
        font.pixelSize: Theme.bodySize
        background: Rectangle {
            radius: 6
            color: Theme.controlBackground
            border.width: 1
            border.color: search.activeFocus ? Theme.systemBlue : Theme.separator
        }
    }

    ListView {
        id: list
        objectName: "recordingList"
        Accessible.role: Accessible.List
        Accessible.name: "Recordings"
        anchors.top: search.bottom
        anchors.topMargin: 8
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        clip: true
        spacing: 8
        // Only rows on screen are built, so the last loaded row's appearance starts the
        // full load.
        cacheBuffer: 0
        boundsBehavior: Flickable.StopAtBounds
        model: root.listViewModel.recordings
        Basic.ScrollBar.vertical: Basic.ScrollBar { policy: Basic.ScrollBar.AsNeeded }

        delegate: RecordingRowView {
            id: row
            required property int index
            required property string recordingID
            required property string folderPath
            width: list.width
            onClicked: (extend) => root.listViewModel.click(index, extend)
            onContextMenuRequested: {
                rowMenu.recordingID = recordingID
                rowMenu.folderPath = folderPath
                rowMenu.popup()
            }
            Component.onCompleted: root.listViewModel.rowAppeared(index)
        }

        footer: Column {
            width: list.width
            topPadding: 8
            bottomPadding: 12
            Basic.BusyIndicator {
                objectName: "loadingMore"
                anchors.horizontalCenter: parent.horizontalCenter
                visible: root.listViewModel.isLoadingMore
                running: visible
                width: 28
                height: visible ? 28 : 0
            }
            Text {
                objectName: "countLine"
                anchors.horizontalCenter: parent.horizontalCenter
                visible: text.length > 0
                text: root.listViewModel.countLine
                color: Theme.primary
                font.pixelSize: Theme.bodySize
            }
        }
    }

    Basic.Menu {
        id: rowMenu
        objectName: "rowMenu"
        // The recording the menu was opened on: rows may move while it is open.
        property string recordingID
        property string folderPath
        Basic.MenuItem {
            objectName: "processAgain"
            text: "Process again"
            icon.source: "image://symbol/brain.fill?color=" + encodeURIComponent(Theme.primary.toString())
            enabled: root.listViewModel.processAgainEnabled
            onTriggered: root.listViewModel.processAgain(rowMenu.recordingID, rowMenu.folderPath)
        }
        Basic.MenuItem {
            objectName: "delete"
            text: "Delete"
            icon.source: "image://symbol/trash?color=" + encodeURIComponent(Theme.primary.toString())
            onTriggered: root.listViewModel.deleteRecording(rowMenu.recordingID, rowMenu.folderPath)
        }
    }
}
