import QtQuick
import Sayloft.Kit
import Sayloft.Settings

// The Vocabulary pane: a card to add a word, then one row per stored word.
SettingsScrollView {
    id: root
    required property VocabularyPane model

    Shortcut {
        sequences: ["Ctrl+Return", "Ctrl+Enter"]
        enabled: root.visible
        onActivated: root.model.addWord()
    }

    Rectangle {
        width: parent.width
        height: card.implicitHeight + 32
        radius: 8
        color: Theme.quinary
        Column {
            id: card
            x: 16; y: 16
            width: parent.width - 32
            spacing: 8
            Text {
                text: "Vocabulary"
                font.pixelSize: Theme.title3Size
                font.weight: Font.DemiBold
                color: Theme.primary
            }
            Text {
                width: parent.width
                bottomPadding: 8
                text: "Register words that are unique to you, this might be people's names, company names, acronyms, slang, or words from other languages. This will help the voice model turn your voice into these words correctly."
                wrapMode: Text.Wrap
                color: Theme.primary
                font.pixelSize: Theme.bodySize
            }
            Text {
                text: "Add a new word"
                font.pixelSize: Theme.bodySize
                font.weight: Font.Medium
                color: Theme.primary
            }
            Row {
                spacing: 8
                ResizingTextView {
                    id: field
                    objectName: "newWordField"
                    width: 325
                    anchors.verticalCenter: parent.verticalCenter
                    text: root.model.newWord
                    placeholder: "Word"
                    lineLimit: 1
                    canHaveNewLineCharacters: false
                    onEdited: (text) => root.model.newWord = text
                    insertNewlineHandler: function() { root.model.addWord(); return true }
                }
                PrimaryButtonStyle {
                    objectName: "addWordButton"
                    anchors.verticalCenter: parent.verticalCenter
                    isDisabled: !root.model.canAdd
                    enabled: root.model.canAdd
                    onClicked: root.model.addWord()
                    Text { text: "Create"; rightPadding: 4; color: "white"; font.pixelSize: 14 }
                    Text { text: "Ctrl + Enter"; opacity: 0.5; color: "white"; font.pixelSize: 14 }
                }
            }
            Text {
                objectName: "saveError"
                visible: root.model.saveError.length > 0
                width: parent.width
                text: root.model.saveError
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: "#ff3b30"
                font.pixelSize: 11
            }
        }
    }
    Item { width: 1; height: 6 }
    Repeater {
        model: root.model
        delegate: Rectangle {
            id: wordRow
            required property int index
            required property string word
            objectName: "wordRow_" + index
            Accessible.role: Accessible.ListItem
            Accessible.name: wordRow.word
            width: parent ? parent.width : 0
            height: 40
            radius: 8
            color: Theme.alpha(Theme.systemGray, 0.05)
            border.color: Theme.alpha(Theme.systemGray, 0.25)
            border.width: 1
            Text {
                x: 16
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - 64
                text: wordRow.word
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: Theme.primary
                font.pixelSize: Theme.bodySize
            }
            Item {
                objectName: "removeWord_" + wordRow.index
                anchors.right: parent.right
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                width: 22; height: 22
                SymbolImage { anchors.centerIn: parent; name: "trash"; color: "#ff3b30"; size: 16 }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: root.model.removeWord(wordRow.word)
                }
            }
        }
    }
}
