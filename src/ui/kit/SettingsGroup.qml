import QtQuick

// A titled group of settings rows: a bold 12-point title above a card.
Column {
    id: root
    property string title
    default property alias content: card.content
    width: parent ? parent.width : implicitWidth
    topPadding: 8
    spacing: 8
    Text {
        width: root.width
        text: root.title
        visible: root.title.length > 0
        textFormat: Text.PlainText
        font.pixelSize: 12
        font.bold: true
        color: Theme.primary
        horizontalAlignment: Text.AlignLeft
    }
    SettingsCard {
        id: card
        width: root.width
    }
}
