import QtQuick
import QtQuick.Controls.Basic as Basic

// A text field on white, with a thin grey outline and rounded corners.
Basic.TextField {
    padding: 10
    color: "black"
    placeholderTextColor: Qt.rgba(0, 0, 0, 0.35)
    background: Rectangle {
        color: "white"
        radius: 5
        border.width: 0.5
        border.color: Theme.systemGray
    }
}
