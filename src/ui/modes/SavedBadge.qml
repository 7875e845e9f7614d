import QtQuick
import Sayloft.Kit
import Sayloft.Modes

// "Saved" with a check mark, shown while `shown`; or the store's message after a failed save.
Row {
    id: root
    property bool shown
    property string error
    spacing: 4
    bottomPadding: 2
    Row {
        objectName: "savedBadge"
        spacing: 4
        visible: root.error.length === 0
        opacity: root.shown ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 250; easing.type: Easing.InOutQuad } }
        SymbolImage { name: "checkmark.circle"; size: 12; anchors.verticalCenter: parent.verticalCenter }
        Text { text: "Saved"; font.pixelSize: Theme.bodySize; color: Theme.primary }
    }
    Text {
        objectName: "saveError"
        visible: root.error.length > 0
        text: "Not saved: " + root.error
        color: "#ff3b30"
        font.pixelSize: Theme.bodySize
        elide: Text.ElideRight
        width: Math.min(implicitWidth, 420)
    }
}
