import QtQuick
import Sayloft.Kit
import Sayloft.Modes

// A 24 by 24 tile: white with a black symbol in the dark appearance, black with a white
// symbol in the light one, with a small shadow.
Item {
    id: root
    property string icon
    width: 24
    height: 24
    Rectangle { x: 0; y: 2; width: 24; height: 24; radius: 5; color: Qt.rgba(0, 0, 0, 0.2) }
    Rectangle {
        anchors.fill: parent
        radius: 5
        gradient: Gradient {
            GradientStop { position: 0; color: Theme.alpha(Theme.contrast, 0.75) }
            GradientStop { position: 1; color: Theme.alpha(Theme.contrast, 0.9) }
        }
    }
    SymbolImage { anchors.centerIn: parent; name: root.icon; size: 14; color: Theme.inverse }
}
