import QtQuick
import Sayloft.Kit
import Sayloft.Models

// A catalogue model that runs on this machine: download, cancel the running download,
// or delete the file after a confirmation, by the progress of the download.
ModelCardFrame {
    id: root
    required property string modelId
    required property bool isEnglishOnly
    required property string size
    required property real downloadProgress
    required property ModelManager modelManager
    signal downloadStarted()
    property bool showDeleteAlert: false
    readonly property int downloadState: ModelCards.downloadState(downloadProgress)
    readonly property string stateSymbol: ModelCards.symbolName(downloadProgress)
    secondLine: ModelCards.secondLine(modelId, isEnglishOnly)
    secondLineInfo: ModelCards.secondLineInfo(modelId, isEnglishOnly)
    showSecondLineInfo: true
    showRatings: true

    function click() {
        const action = ModelCards.click(root.modelManager, root.modelId, root.downloadProgress)
        if (action === ModelCards.ConfirmDelete)
            root.showDeleteAlert = true
        else if (action === ModelCards.Download)
            root.downloadStarted()
    }

    Column {
        width: 40
        Item {
            objectName: "stateControl"
            width: 40
            height: 26
            visible: root.downloadState !== ModelCards.Downloaded
            SymbolImage {
                objectName: "stateSymbol"
                anchors.centerIn: parent
                name: root.stateSymbol
                size: 22
                color: root.downloadState === ModelCards.NotDownloaded ? Theme.systemBlue : Theme.primary
            }
            CircularProgressView {
                objectName: "progressRing"
                anchors.centerIn: parent
                width: 30
                height: 26
                progress: root.downloadProgress
            }
            TapHandler { onTapped: root.click() }
        }
        DeleteIcon {
            objectName: "deleteIcon"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: root.downloadState === ModelCards.Downloaded
            onClicked: root.click()
        }
        Text {
            objectName: "sizeCaption"
            anchors.horizontalCenter: parent.horizontalCenter
            topPadding: 1
            text: root.size
            font.pixelSize: 10
            color: Theme.alpha(Theme.primary, 0.7)
        }
    }
    DeleteConfirmation {
        objectName: "deleteDialog"
        modelName: root.name
        visible: root.showDeleteAlert
        onConfirmed: root.modelManager.deleteModelFile(root.modelId)
        onClosed: root.showDeleteAlert = false
    }
}
