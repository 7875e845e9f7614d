import QtQuick

// What a window shows until its view is plugged in.
Rectangle {
    id: root
    property string message
    property var closeAction: null
    implicitWidth: 550
    implicitHeight: 250
    color: Theme.windowBackground
    Text {
        anchors.centerIn: parent
        width: parent.width - 48
        text: root.message
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
        color: Theme.primary
        font.pixelSize: Theme.bodySize
    }
}
