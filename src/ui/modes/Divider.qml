import QtQuick
import Sayloft.Kit
import Sayloft.Modes

// A row separator with 4 above and below.
Item {
    width: parent ? parent.width : 0
    implicitHeight: 9
    Rectangle { y: 4; width: parent.width; height: 1; color: Theme.separator }
}
