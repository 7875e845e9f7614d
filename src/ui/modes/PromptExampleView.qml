import QtQuick
import QtQuick.Controls.Basic as Basic
import Sayloft.Kit
import Sayloft.Modes

// One example card: a header that expands it, and its input and output editors; right
// click offers "Duplicate" and "Delete".
Rectangle {
    id: root
    property string inputText
    property string outputText
    property string previewText
    property bool isExpanded: false
    signal inputEdited(string text)
    signal outputEdited(string text)
    signal duplicateRequested()
    signal deleteRequested()
    implicitHeight: column.implicitHeight
    radius: 6
    color: Theme.alpha(Theme.systemGray, 0.05)
    border.width: 1
    border.color: Theme.alpha(Theme.systemGray, 0.25)

    Column {
        id: column
        width: parent.width
        Item {
            objectName: "exampleHeader"
            width: parent.width
            height: 36
            Row {
                x: 12
                anchors.verticalCenter: parent.verticalCenter
                spacing: 8
                Text { text: "Example"; color: Theme.primary; font.pixelSize: Theme.bodySize }
                Text {
                    objectName: "examplePreview"
                    width: root.width - 140
                    text: root.previewText
                    color: Theme.placeholder
                    font.pixelSize: Theme.bodySize
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    textFormat: Text.PlainText
                }
            }
            SymbolImage {
                anchors.right: parent.right
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                name: root.isExpanded ? "chevron.down" : "chevron.up"
                size: 12
            }
            TapHandler { acceptedButtons: Qt.LeftButton; onTapped: root.isExpanded = !root.isExpanded }
        }
        Column {
            visible: root.isExpanded
            x: 12
            width: parent.width - 24
            bottomPadding: 12
            spacing: 4
            Text { text: "Input"; font.pixelSize: 11; font.weight: Font.DemiBold; color: Theme.primary }
            ResizingTextView {
                objectName: "exampleInput"
                width: parent.width
                text: root.inputText
                placeholder: "An example of your dictated voice input"
                canHaveNewLineCharacters: true
                onEdited: (text) => root.inputEdited(text)
            }
            Text { topPadding: 4; text: "Output"; font.pixelSize: 11; font.weight: Font.DemiBold; color: Theme.primary }
            ResizingTextView {
                objectName: "exampleOutput"
                width: parent.width
                text: root.outputText
                placeholder: "An example of the output you want from the AI language model"
                canHaveNewLineCharacters: true
                onEdited: (text) => root.outputEdited(text)
            }
        }
    }
    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: (point) => menu.popup()
    }
    Basic.Menu {
        id: menu
        objectName: "exampleMenu"
        Basic.MenuItem {
            objectName: "duplicateItem"
            text: "Duplicate"
            icon.source: "image://symbol/plus.rectangle.on.rectangle?color=" + encodeURIComponent(Theme.primary.toString())
            onTriggered: root.duplicateRequested()
        }
        Basic.MenuItem {
            objectName: "deleteItem"
            text: "Delete"
            icon.source: "image://symbol/trash?color=" + encodeURIComponent(Theme.primary.toString())
            onTriggered: root.deleteRequested()
        }
    }
}
