import QtQuick

// The fixed 40-point gap between the parts of a page.
Item {
    implicitWidth: 1
    implicitHeight: 40
}
