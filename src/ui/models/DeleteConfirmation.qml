import QtQuick
import QtQuick.Controls.Basic as Basic
import QtQuick.Templates as T
import Sayloft.Kit
import Sayloft.Models

// "Are you sure?" before a model file or a custom model goes.
Basic.Dialog {
    id: root
    required property string modelName
    signal confirmed()
    modal: true
    parent: T.Overlay.overlay
    anchors.centerIn: parent
    width: 300
    padding: 16
    background: Rectangle {
        color: Theme.windowBackground
        radius: 10
        border.color: Theme.separator
    }
    contentItem: Column {
        spacing: 8
        Text {
            width: parent.width
            text: "Are you sure?"
            font.pixelSize: Theme.bodySize
            font.bold: true
            horizontalAlignment: Text.AlignHCenter
            color: Theme.primary
        }
        Text {
            objectName: "deleteMessage"
            width: parent.width
            text: ModelCards.deleteMessage(root.modelName)
            wrapMode: Text.Wrap
            font.pixelSize: Theme.bodySize - 2
            horizontalAlignment: Text.AlignHCenter
            color: Theme.primary
        }
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 8
            SecondaryButtonStyle {
                objectName: "deleteCancelButton"
                text: "Cancel"
                onClicked: root.reject()
            }
            PrimaryButtonStyle {
                objectName: "deleteConfirmButton"
                text: "Delete"
                color: "#ff3b30"
                onClicked: {
                    root.confirmed()
                    root.accept()
                }
            }
        }
    }
}
