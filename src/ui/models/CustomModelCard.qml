import QtQuick
import Sayloft.Kit
import Sayloft.Models

// A custom cloud model: the provider the user chose, and delete after a confirmation.
ModelCardFrame {
    id: root
    required property string modelId
    required property string formatName
    required property ModelManager modelManager
    property bool showDeleteAlert: false
    secondLine: formatName
    Column {
        width: 40
        DeleteIcon {
            objectName: "deleteIcon"
            anchors.horizontalCenter: parent.horizontalCenter
            onClicked: root.showDeleteAlert = true
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            topPadding: 1
            text: "Delete"
            font.pixelSize: 10
            color: Theme.alpha(Theme.primary, 0.7)
        }
    }
    DeleteConfirmation {
        objectName: "deleteDialog"
        modelName: root.name
        visible: root.showDeleteAlert
        onConfirmed: root.modelManager.deleteCustomModel(root.modelId)
        onClosed: root.showDeleteAlert = false
    }
}
