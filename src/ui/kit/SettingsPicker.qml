import QtQuick
import QtQuick.Controls.Basic as Basic

// A pop-up choice. Its items come from model (a list of strings, a list of objects, or a
// list model) showing textRole and carrying valueRole; the item shown as chosen is the
// one whose value equals value (none when nothing matches). Choosing an item reports its
// value through chosen(); the picker does not change value itself.
Basic.ComboBox {
    id: control
    property var value
    signal chosen(var value)
    // The opened list's rows go with the list: deleted later, after it, they crash.
    Component.onDestruction: if (popup && popup.contentItem) popup.contentItem.model = null
    implicitWidth: 150
    implicitHeight: 24
    leftPadding: 0
    rightPadding: 0
    font.pixelSize: Theme.bodySize
    currentIndex: model ? indexOfValue(value) : -1
    // indexOfValue() knows the values only once the items are built.
    onCountChanged: currentIndex = Qt.binding(() => indexOfValue(control.value))
    onActivated: (index) => {
        const chosenValue = valueAt(index)
        currentIndex = Qt.binding(() => indexOfValue(control.value))
        control.chosen(chosenValue)
    }
    opacity: enabled ? 1 : 0.5
    contentItem: Text {
        leftPadding: 8
        rightPadding: 20
        text: control.currentIndex >= 0 ? control.displayText : ""
        font: control.font
        color: Theme.primary
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        textFormat: Text.PlainText
    }
    indicator: SymbolImage {
        x: control.width - width - 7
        anchors.verticalCenter: parent.verticalCenter
        name: "chevron.up.chevron.down"
        size: 11
        color: Theme.secondary
    }
    background: Rectangle {
        radius: 5
        color: Theme.controlBackground
        border.width: 1
        border.color: control.activeFocus ? Theme.systemBlue : Theme.separator
    }
    delegate: Basic.ItemDelegate {
        required property int index
        width: control.popup.width
        height: 24
        highlighted: control.highlightedIndex === index
        contentItem: Text {
            text: control.textAt(index)
            color: parent.highlighted ? "white" : Theme.primary
            font: control.font
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
            textFormat: Text.PlainText
        }
        background: Rectangle {
            radius: 4
            color: parent.highlighted ? Theme.systemBlue : "transparent"
        }
    }
    popup: Basic.Popup {
        y: control.height + 2
        width: Math.max(control.width, 160)
        implicitHeight: Math.min(contentItem.implicitHeight + 8, 320)
        padding: 4
        contentItem: ListView {
            clip: true
            implicitHeight: contentHeight
            model: control.delegateModel
            currentIndex: control.highlightedIndex
        }
        background: Rectangle {
            radius: 6
            color: Theme.windowBackground
            border.color: Theme.separator
        }
    }
}
