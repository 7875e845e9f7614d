import QtQuick
import QtQuick.Controls.Basic as Basic
import QtQuick.Templates as T

// A modal alert over the window: a bold title, a message and one or two buttons. The
// accept button is the default (Return), red when it destroys something; the reject button
// (Escape), shown only when rejectText is set, is the cancel button. Either closes the alert.
Basic.Popup {
    id: root
    property string title
    property string message
    property string acceptText: qsTr("OK")
    property string rejectText
    property bool destructive: false
    signal accepted()
    signal rejected()
    parent: T.Overlay.overlay
    anchors.centerIn: parent
    width: 300
    modal: true
    focus: true
    padding: 20
    closePolicy: Basic.Popup.CloseOnEscape
    onClosed: {
        if (!decided)
            root.rejected()
        decided = false
    }
    property bool decided: false
    function accept() {
        decided = true
        close()
        root.accepted()
    }
    function reject() {
        decided = true
        close()
        root.rejected()
    }
    T.Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.25) }
    background: Rectangle {
        radius: 10
        color: Theme.windowBackground
        border.color: Theme.separator
    }
    contentItem: Column {
        spacing: 12
        Keys.onReturnPressed: root.accept()
        Keys.onEnterPressed: root.accept()
        focus: true
        SymbolImage {
            anchors.horizontalCenter: parent.horizontalCenter
            name: "exclamationmark.triangle"
            size: 32
            color: Theme.secondary
            visible: root.rejectText.length === 0
        }
        Text {
            objectName: "alertTitle"
            width: parent.width
            text: root.title
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: Theme.bodySize
            font.bold: true
            color: Theme.primary
        }
        Text {
            objectName: "alertMessage"
            width: parent.width
            visible: text.length > 0
            text: root.message
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: 11
            color: Theme.primary
        }
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 8
            SecondaryButtonStyle {
                objectName: "alertReject"
                visible: root.rejectText.length > 0
                text: root.rejectText
                width: Math.max(implicitWidth, 110)
                onClicked: root.reject()
            }
            PrimaryButtonStyle {
                objectName: "alertAccept"
                text: root.acceptText
                color: root.destructive ? "#ff3b30" : Theme.systemBlue
                width: Math.max(implicitWidth, 110)
                onClicked: root.accept()
            }
        }
    }
}
