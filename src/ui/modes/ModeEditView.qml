import QtQuick
import QtQuick.Controls.Basic as Basic
import QtQuick.Layouts
import Sayloft.Kit
import Sayloft.Modes

// The editor of one mode: the form, or its prompt page. Every control reports user
// actions to the view model, which applies the rules and writes the mode.
Item {
    id: root
    required property ModeManager modeManager
    required property ModelManager modelManager
    required property string modeKey
    property alias viewModel: vm
    // Test hook: the folders the application picker lists (XDG folders when empty).
    property alias applicationFolders: vm.applicationFolders
    signal navigateBack()
    signal deleted()
    signal modelsTabRequested(bool voice)

    ModeEditViewModel {
        id: vm
        modeManager: root.modeManager
        modelManager: root.modelManager
        onNavigateBack: root.navigateBack()
        onDeleted: root.deleted()
        onModelsTabRequested: (voice) => root.modelsTabRequested(voice)
    }
    Component.onCompleted: vm.open(root.modeKey)

    readonly property string literalPunctuationHelp: "When enabled, only punctuation you dictate will be written. For example, say 'question mark' to have a '?' appear. \n\n Keep in mind this will remove any punctuation put into the result by the model. Words that are recognized include:\n\n• Period\n• Semicolon\n• Slash\n• Newline\n• Comma\n• Question mark\n• Exclamation mark\n• Dash"

    // The toolbar: back, then the "Saved" mark.
    RowLayout {
        id: toolbar
        x: 12
        width: parent.width - 24
        height: 36
        BackButton { objectName: "backButton"; onClicked: vm.back() }
        Item { Layout.fillWidth: true }
        SavedBadge {
            visible: !vm.showPromptEditView
            shown: vm.showSavedIndicator
            error: vm.saveError
        }
    }

    PromptEditView {
        objectName: "promptEditView"
        visible: vm.showPromptEditView
        anchors.top: toolbar.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        viewModel: vm
    }

    SettingsScrollView {
        id: form
        objectName: "modeForm"
        visible: !vm.showPromptEditView
        anchors.top: toolbar.bottom
        anchors.bottom: parent.bottom
        width: parent.width

        SettingsGroup {
            objectName: "languageModelGroup"
            title: "Language model"
            EditorRow {
                visible: vm.languageModels.count === 0
                label: "Download a Language model"
                help: "You don't have a language model downloaded. To use the post-processing features of Sayloft you will need to download one, head over to the models Tab and select a model that suits your needs. Download it, then come back here to configure your mode."
                SecondaryButtonStyle { text: "Browse models"; onClicked: vm.showModelsTab(false) }
            }
            Column {
                visible: vm.languageModels.count > 0
                width: parent.width
                spacing: 8
                EditorRow {
                    help: "When enabled, output will be processed by a language model, according to the prompt given."
                    labelContent: Row {
                        spacing: 8
                        anchors.verticalCenter: parent.verticalCenter
                        SymbolImage { name: "sparkles"; size: 20; anchors.verticalCenter: parent.verticalCenter }
                        Column {
                            Text { text: "Enable AI"; color: Theme.primary; font.pixelSize: Theme.bodySize }
                            Text { text: "Turn your dictated text into anything"; color: Theme.secondary; font.pixelSize: Theme.bodySize }
                        }
                    }
                    ModeSwitch {
                        objectName: "languageModelSwitch"
                        Accessible.name: "Enable AI"
                        value: vm.languageModelEnabled
                        onUserToggled: (on) => vm.languageModelEnabledChanged(on)
                    }
                }
                Column {
                    objectName: "languageModelRows"
                    visible: vm.languageModelEnabled
                    width: parent.width
                    spacing: 8
                    // After the change: validating edits the mode, on which visible depends.
                    onVisibleChanged: if (visible) Qt.callLater(() => vm.validateLanguageModel())
                    Component.onCompleted: if (visible) vm.validateLanguageModel()
                    Divider {}
                    EditorRow {
                        labelContent: ModelLabel { title: "Model"; link: "Download models"; onLinkClicked: vm.showModelsTab(false) }
                        ModePicker {
                            objectName: "languageModelPicker"
                            choices: vm.languageModels
                            value: vm.languageModelID
                            onUserChose: (id) => vm.languageModelChanged(id)
                        }
                    }
                    Divider {}
                    EditorRow {
                        labelContent: Column {
                            width: 300
                            anchors.verticalCenter: parent.verticalCenter
                            Text { text: "Prompt"; color: Theme.primary; font.pixelSize: Theme.bodySize }
                            Text {
                                width: parent.width
                                text: vm.prompt
                                color: Theme.secondary
                                font.pixelSize: Theme.bodySize
                                maximumLineCount: 1
                                elide: Text.ElideRight
                                textFormat: Text.PlainText
                            }
                        }
                        PrimaryButtonStyle {
                            objectName: "changePromptButton"
                            text: "Change prompt…"
                            textSize: Theme.bodySize
                            onClicked: vm.showPromptEditView = true
                        }
                    }
                }
            }
        }

        SettingsGroup {
            title: "Details"
            EditorRow {
                label: "Name"
                PrimaryTextFieldStyle {
                    objectName: "nameField"
                    width: 300
                    padding: 6
                    placeholderText: "Name"
                    text: vm.name
                    onTextEdited: vm.nameChanged(text)
                }
            }
        }

        SettingsGroup {
            title: "Voice model"
            EditorRow {
                labelContent: ModelLabel { title: "Model"; link: "Download Models"; onLinkClicked: vm.showModelsTab(true) }
                ModePicker {
                    objectName: "voiceModelPicker"
                    choices: vm.voiceModels
                    value: vm.voiceModelID
                    onUserChose: (id) => vm.voiceModelChanged(id)
                }
            }
            Divider {}
            EditorRow {
                label: "Language"
                ModePicker {
                    objectName: "languagePicker"
                    choices: vm.languages
                    value: vm.language
                    onUserChose: (id) => vm.languageChanged(id)
                }
            }
            Divider {}
            EditorRow {
                label: "Translate to English"
                help: "When enabled, the model will translate the dictated text in any other language into English."
                ModeSwitch {
                    objectName: "translateSwitch"
                    enabled: vm.translateEnabled
                    value: vm.translateToEnglish
                    onUserToggled: (on) => vm.toggleChanged("translateToEnglish", on)
                }
            }
            Divider {}
            EditorRow {
                label: "Mute audio while recording"
                help: "If enabled, your output volume will be muted during recording."
                ModeSwitch {
                    value: vm.adjustOutputVolume
                    onUserToggled: (on) => vm.toggleChanged("adjustOutputVolume", on)
                }
            }
        }

        SettingsGroup {
            title: "Recording"
            EditorRow {
                label: "Record from system audio"
                help: "If enabled, audio will be recorded from applications on your main display along with your Microphone."
                ModeSwitch {
                    value: vm.useSystemAudio
                    onUserToggled: (on) => vm.toggleChanged("useSystemAudio", on)
                }
            }
            Divider {}
            EditorRow {
                label: "Identify Speakers"
                help: "If enabled, speakers will be identified in your recording.\n\nNote that this currently only works with the Nova 2 model"
                ModeSwitch {
                    value: vm.diarize
                    onUserToggled: (on) => vm.toggleChanged("diarize", on)
                }
            }
            Divider {}
            EditorRow {
                label: "Realtime"
                help: "If enabled, results will appear as you record, processing still occurs at end on entire recording."
                ModeSwitch {
                    objectName: "realtimeSwitch"
                    enabled: vm.realtimeEnabled
                    value: vm.realtimeOutput
                    onUserToggled: (on) => vm.realtimeChanged(on)
                }
            }
            Column {
                objectName: "literalPunctuationRow"
                visible: vm.literalPunctuation
                width: parent.width
                Divider {}
                EditorRow {
                    label: "Literal punctuation (Deprecated)"
                    help: root.literalPunctuationHelp
                    ModeSwitch {
                        value: vm.literalPunctuation
                        onUserToggled: (on) => vm.toggleChanged("literalPunctuation", on)
                    }
                }
            }
            Divider {}
            ActivationView { viewModel: vm; width: parent.width }
        }

        SettingsGroup {
            objectName: "dangerZone"
            visible: vm.canDelete
            title: "Danger Zone"
            EditorRow {
                label: "Delete this mode"
                SecondaryButtonStyle { objectName: "deleteButton"; text: "Delete…"; onClicked: vm.showDeleteAlert = true }
            }
        }
    }

    AlertDialog {
        objectName: "deleteAlert"
        visible: vm.showDeleteAlert
        title: "Are you sure?"
        message: "This will permanently delete the " + vm.name + " mode"
        acceptText: "Delete"
        destructive: true
        rejectText: "Cancel"
        onAccepted: vm.deleteConfirmed()
        onClosed: vm.showDeleteAlert = false
    }
    AlertDialog {
        objectName: "downloadAlert"
        visible: vm.showDownloadModelsAlert
        title: "Download Language models"
        message: "You do not have any language models downloaded, please download one from Settings > Models > Language models"
        acceptText: "Go to Models tab"
        rejectText: "Dismiss"
        onAccepted: vm.showModelsTab(false)
        onClosed: vm.showDownloadModelsAlert = false
    }
}
