import QtQuick
import QtQuick.Layouts
import Sayloft.Kit
import Sayloft.Modes

// The "Download model" window's content: the model the active mode needs, and one icon
// that starts the download, stops it (with the ring filling), or shows the file is done.
Item {
    id: root
    required property ModelManager modelManager
    required property string modelID
    // Given by the window; the view reads neither.
    property string language: "en"
    property alias viewModel: vm
    implicitWidth: 350
    implicitHeight: column.implicitHeight + 32

    ModelDownloadViewModel {
        id: vm
        modelManager: root.modelManager
        modelID: root.modelID
    }

    ColumnLayout {
        id: column
        x: 16
        y: 16
        width: parent.width - 32
        spacing: 8
        Text {
            objectName: "downloadTitle"
            Layout.alignment: Qt.AlignHCenter
            text: vm.title
            font.pixelSize: Theme.title3Size
            font.bold: true
            color: Theme.primary
            textFormat: Text.PlainText
        }
        Text {
            objectName: "downloadMessage"
            Layout.fillWidth: true
            text: vm.message
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            color: Theme.primary
            font.pixelSize: Theme.bodySize
            textFormat: Text.PlainText
        }
        Item {
            objectName: "downloadAction"
            Layout.alignment: Qt.AlignHCenter
            implicitWidth: 76
            implicitHeight: 76
            DownloadRing {
                objectName: "downloadRing"
                anchors.centerIn: parent
                visible: vm.face !== ModelDownloadViewModel.Face.complete
                progress: vm.progress
                lineWidth: 6
            }
            SymbolImage {
                objectName: "downloadSymbol"
                anchors.centerIn: parent
                name: vm.symbol
                size: 64
                color: vm.face === ModelDownloadViewModel.Face.complete ? "#34c759"
                     : vm.face === ModelDownloadViewModel.Face.stop ? Theme.primary : Theme.systemBlue
            }
            TapHandler { onTapped: vm.tap() }
        }
        Text {
            objectName: "downloadSize"
            Layout.alignment: Qt.AlignHCenter
            Layout.bottomMargin: 8
            text: vm.modelSize
            font.pixelSize: 14
            color: Theme.primary
        }
    }
}
