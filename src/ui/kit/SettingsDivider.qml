import QtQuick

// The thin line between two rows of a settings group, with 4 points above and below.
Item {
    width: parent ? parent.width : 100
    implicitHeight: 9
    Rectangle {
        anchors.verticalCenter: parent.verticalCenter
        width: parent.width
        height: 1
        color: Theme.separator
    }
}
