import QtQuick
import Sayloft.Kit
import Sayloft.Modes

// A picker row's label: the title and a small blue link under it.
Column {
    id: root
    property string title
    property string link
    signal linkClicked()
    anchors.verticalCenter: parent ? parent.verticalCenter : undefined
    Text { text: root.title; color: Theme.primary; font.pixelSize: Theme.bodySize }
    Text {
        text: root.link
        color: Theme.systemBlue
        font.pixelSize: 10
        Accessible.role: Accessible.Link
        Accessible.name: root.link
        Accessible.onPressAction: root.linkClicked()
        TapHandler { onTapped: root.linkClicked() }
    }
}
