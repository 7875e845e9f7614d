import QtQuick
import Sayloft.Kit
import Sayloft.Settings

// The panel that drafts a new replacement or edits a stored one.
FocusScope {
    id: sheet
    required property ReplacementsPane model
    width: 400 + 32
    height: column.implicitHeight + 32
    Column {
        id: column
        x: 16; y: 16
        width: 400
        spacing: 6
        Text {
            text: "Text replacement"
            bottomPadding: 8
            font.pixelSize: Theme.title2Size
            color: Theme.primary
        }
        Text { text: "Replace this"; color: Theme.primary; font.pixelSize: Theme.bodySize }
        ResizingTextView {
            id: originalField
            objectName: "originalField"
            width: parent.width
            text: sheet.model.draftOriginal
            placeholder: "Original"
            lineLimit: 1
            canHaveNewLineCharacters: false
            focus: true
            onEdited: (text) => sheet.model.draftOriginal = text
            insertNewlineHandler: function() { return true } // Return neither saves nor adds a line
        }
        Item { width: 1; height: 4 }
        Text { text: "With this"; color: Theme.primary; font.pixelSize: Theme.bodySize }
        ResizingTextView {
            objectName: "withField"
            width: parent.width
            height: 100
            text: sheet.model.draftWith
            placeholder: "Replacement"
            isScrollable: true
            canHaveNewLineCharacters: true
            onEdited: (text) => sheet.model.draftWith = text
        }
        Text {
            objectName: "sheetSaveError"
            visible: sheet.model.saveError.length > 0
            width: parent.width
            text: sheet.model.saveError
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: "#ff3b30"
            font.pixelSize: 11
        }
        Item {
            width: parent.width
            height: 48
            Item {
                objectName: "deleteDraft"
                visible: sheet.model.isEditing
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                width: 24; height: 24
                SymbolImage { anchors.centerIn: parent; name: "trash"; color: "#ff3b30"; size: 16 }
                MouseArea { anchors.fill: parent; onClicked: sheet.model.deleteDraft() }
            }
            Row {
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                spacing: 8
                SecondaryButtonStyle {
                    objectName: "cancelSheet"
                    onClicked: sheet.model.cancel()
                    Text { text: "esc"; opacity: 0.5; color: Theme.primary; font.pixelSize: Theme.bodySize }
                    Text { text: "Cancel"; color: Theme.primary; font.pixelSize: Theme.bodySize }
                }
                PrimaryButtonStyle {
                    objectName: "submitSheet"
                    isDisabled: !sheet.model.canSubmit
                    enabled: sheet.model.canSubmit
                    onClicked: sheet.model.submit()
                    Text { text: "Ctrl + Enter"; opacity: 0.5; color: "white"; font.pixelSize: 14 }
                    Text { text: sheet.model.isEditing ? "Save" : "Create & draft new"; color: "white"; font.pixelSize: 14 }
                }
            }
        }
    }
}
