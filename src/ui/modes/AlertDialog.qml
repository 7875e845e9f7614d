import QtQuick
import QtQuick.Controls.Basic as Basic
import QtQuick.Layouts
import Sayloft.Kit
import Sayloft.Modes

// A modal alert: title, message and up to two buttons; either button closes it.
Basic.Dialog {
    id: root
    property string message
    property string acceptText: "OK"
    property string rejectText: ""
    property bool destructive: false
    signal acceptClicked()
    signal rejectClicked()
    modal: true
    anchors.centerIn: parent
    width: 320
    padding: 20
    closePolicy: Basic.Popup.CloseOnEscape
    background: Rectangle { radius: 10; color: Theme.windowBackground; border.color: Theme.separator }
    header: Text {
        text: root.title
        topPadding: 20
        leftPadding: 20
        rightPadding: 20
        font.pixelSize: Theme.title3Size
        font.bold: true
        color: Theme.primary
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
    }
    contentItem: Text {
        text: root.message
        wrapMode: Text.Wrap
        color: Theme.primary
        font.pixelSize: Theme.bodySize
        horizontalAlignment: Text.AlignHCenter
    }
    footer: RowLayout {
        spacing: 8
        Item { Layout.fillWidth: true }
        SecondaryButtonStyle {
            objectName: "rejectButton"
            visible: root.rejectText.length > 0
            text: root.rejectText
            Layout.bottomMargin: 16
            onClicked: { root.close(); root.rejectClicked() }
        }
        PrimaryButtonStyle {
            objectName: "acceptButton"
            text: root.acceptText
            color: root.destructive ? "#ff3b30" : Theme.systemBlue
            Layout.bottomMargin: 16
            Layout.rightMargin: 16
            onClicked: { root.close(); root.acceptClicked() }
        }
    }
}
