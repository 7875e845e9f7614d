import QtQuick
import QtQuick.Controls.Basic as Basic
import QtQuick.Layouts
import Sayloft.Kit
import Sayloft.Modes

// The prompt page of the mode editor: the prompt, the two context switches with the
// copied-text template, and the examples (add, duplicate, delete by right click).
SettingsScrollView {
    id: root
    required property ModeEditViewModel viewModel
    readonly property ModeEditViewModel vm: viewModel
    // The page's own "Saved" flag, false each time the page is shown: every save made
    // here sets it, and the indicator clears it 3 s later.
    property bool showSavedIndicator: false
    onVisibleChanged: showSavedIndicator = false
    Connections {
        target: root.vm
        enabled: root.visible
        function onSaved() { root.showSavedIndicator = true }
    }

    RowLayout {
        width: parent.width
        Text {
            objectName: "promptTitle"
            text: root.vm.name + " Prompt"
            font.pixelSize: Theme.title3Size
            font.bold: true
            color: Theme.primary
        }
        InfoButtonView { infoText: "The prompt tells the AI Language model what to do with the text." }
        Item { Layout.fillWidth: true }
        SavedIndicator {
            objectName: "promptSaved"
            visible: root.vm.saveError.length === 0
            showSavedIndicator: root.showSavedIndicator
            onDismissed: root.showSavedIndicator = false
        }
        SavedBadge { shown: false; error: root.vm.saveError }
    }

    ResizingTextView {
        objectName: "promptEditor"
        width: 515
        height: 200
        text: root.vm.prompt
        placeholder: "AI Language Model Prompt"
        isScrollable: true
        canHaveNewLineCharacters: true
        font.pixelSize: Theme.bodySize
        onEdited: (text) => root.vm.promptChanged(text)
    }

    SettingsCard {
        width: parent.width
        EditorRow {
            help: "If enabled, sayloft will grab details about the active application and add it to your prompt.\n\nThis will give the language model additional information about which application you are writing in and allow it to reference names and make corrections using the information on screen.\n\nDetails are extracted from the active application completely offline. No images of your screen are taken."
            labelContent: Column {
                anchors.verticalCenter: parent.verticalCenter
                Row {
                    spacing: 4
                    Text { text: "Use application context"; color: Theme.primary; font.pixelSize: Theme.bodySize }
                    SymbolImage {
                        name: "atom"
                        size: 12
                        color: Theme.systemGray
                        HoverHandler { id: atomHover }
                        Basic.ToolTip.visible: atomHover.hovered
                        Basic.ToolTip.text: "Experimental Feature"
                    }
                }
                Text {
                    text: "Context from the active app will be included in the prompt"
                    color: Theme.secondary
                    font.pixelSize: 11
                }
            }
            ModeSwitch {
                value: root.vm.contextFromActiveApplication
                onUserToggled: (on) => root.vm.toggleChanged("contextFromActiveApplication", on)
            }
        }
        Divider {}
        EditorRow {
            label: "Use copied text"
            help: "If enabled, the text you have copied within the last 3 seconds will be included with your prompt to the language model.\n\nFor example copy the content of the email you are replying to so the AI has details from the email."
            ModeSwitch {
                objectName: "clipboardSwitch"
                value: root.vm.contextFromClipboard
                onUserToggled: (on) => root.vm.toggleChanged("contextFromClipboard", on)
            }
        }
        ResizingTextView {
            objectName: "contextTemplateEditor"
            visible: root.vm.contextFromClipboard
            width: parent.width
            height: 100
            text: root.vm.contextTemplate
            placeholder: "AI Language Model Prompt"
            isScrollable: true
            canHaveNewLineCharacters: true
            onEdited: (text) => root.vm.contextTemplateChanged(text)
        }
    }

    // No examples yet.
    Rectangle {
        objectName: "emptyExamples"
        visible: root.vm.examples.count === 0
        width: parent.width
        implicitHeight: emptyColumn.implicitHeight + 32
        radius: 8
        color: Theme.quinary
        Column {
            id: emptyColumn
            anchors.centerIn: parent
            width: parent.width - 32
            spacing: 6
            SymbolImage { name: "sparkles"; size: 30; anchors.horizontalCenter: parent.horizontalCenter }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "Use Examples to enhance AI output"
                font.pixelSize: Theme.title2Size
                font.weight: Font.DemiBold
                color: Theme.primary
            }
            Text {
                width: parent.width
                topPadding: 2
                text: "Add examples of the voice input and AI output. This shows the AI what it is supposed to do."
                font.pixelSize: Theme.title3Size
                color: Theme.secondary
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
            }
            PrimaryButtonLargeStyle {
                objectName: "addExampleButton"
                anchors.horizontalCenter: parent.horizontalCenter
                text: "Add Example"
                onClicked: root.vm.addExample()
                Row {
                    spacing: 6
                    SymbolImage { name: "plus"; size: 14; color: "white"; anchors.verticalCenter: parent.verticalCenter }
                    Text { text: "Add Example"; color: "white"; font.pixelSize: Theme.title2Size }
                }
            }
        }
    }

    RowLayout {
        visible: root.vm.examples.count > 0
        width: parent.width
        Item { Layout.fillWidth: true }
        Row {
            objectName: "addExampleRowButton"
            spacing: 4
            SymbolImage { name: "plus"; size: 12; color: Theme.systemBlue; anchors.verticalCenter: parent.verticalCenter }
            Text { text: "Add Example"; color: Theme.systemBlue; font.pixelSize: Theme.bodySize }
            TapHandler { onTapped: root.vm.addExample() }
        }
    }

    Repeater {
        objectName: "exampleCards"
        model: root.vm.examples
        delegate: PromptExampleView {
            required property string exampleID
            required property string input
            required property string output
            required property string preview
            required property int index
            objectName: "example_" + index
            inputText: input
            outputText: output
            previewText: preview
            width: parent ? parent.width : 0
            onInputEdited: (text) => root.vm.exampleInputChanged(exampleID, text)
            onOutputEdited: (text) => root.vm.exampleOutputChanged(exampleID, text)
            onDuplicateRequested: root.vm.duplicateExample(exampleID)
            onDeleteRequested: root.vm.deleteExample(exampleID)
        }
    }

    Text {
        text: "Right click on any Example to Delete or Duplicate"
        font.pixelSize: 11
        color: Theme.secondary
    }
}
