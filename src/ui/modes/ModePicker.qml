import QtQuick
import QtQuick.Controls.Basic as Basic
import Sayloft.Kit
import Sayloft.Modes

// A pop-up picker over a ChoiceListModel (roles id, name) showing `value`; reports the
// user's choice only and then shows `value` again.
Basic.ComboBox {
    id: root
    property ChoiceListModel choices
    property string value
    // The opened list's rows go with the list: deleted later, after it, they crash.
    Component.onDestruction: if (popup && popup.contentItem) popup.contentItem.model = null
    signal userChose(string id)
    implicitWidth: 300
    model: choices
    textRole: "name"
    valueRole: "id"
    currentIndex: choices ? (choices.count, choices.indexOfID(value)) : -1
    displayText: currentIndex >= 0 ? currentText : value
    font.pixelSize: Theme.bodySize
    onActivated: (index) => {
        root.userChose(root.choices.idAt(index))
        currentIndex = Qt.binding(function() { return root.choices ? (root.choices.count, root.choices.indexOfID(root.value)) : -1 })
    }
    background: Rectangle {
        implicitHeight: 24
        radius: 5
        color: Theme.controlBackground
        border.width: 1
        border.color: Theme.separator
    }
    contentItem: Text {
        leftPadding: 8
        rightPadding: 24
        text: root.displayText
        font: root.font
        color: Theme.primary
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
}
