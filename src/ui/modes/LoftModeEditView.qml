import QtQuick
import QtQuick.Layouts
import Sayloft.Kit
import Sayloft.Modes

// The Loft Mode editor: its language, voice model and language model, each stored at once.
Item {
    id: root
    required property ModeManager modeManager
    required property ModelManager modelManager
    property alias viewModel: vm
    signal navigateBack()

    LoftModeEditViewModel {
        id: vm
        modeManager: root.modeManager
        modelManager: root.modelManager
    }
    Component.onCompleted: vm.open()

    RowLayout {
        id: toolbar
        x: 12
        width: parent.width - 24
        height: 36
        BackButton { objectName: "backButton"; onClicked: root.navigateBack() }
        Item { Layout.fillWidth: true }
    }

    SettingsScrollView {
        objectName: "loftForm"
        anchors.top: toolbar.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        SettingsGroup {
            EditorRow {
                label: "Language"
                ModePicker {
                    objectName: "loftLanguagePicker"
                    choices: vm.languages
                    value: vm.language
                    onUserChose: (id) => vm.languageChanged(id)
                }
            }
            Divider {}
            EditorRow {
                label: "Voice Model"
                ModePicker {
                    objectName: "loftVoiceModelPicker"
                    choices: vm.voiceModels
                    value: vm.voiceModelID
                    onUserChose: (id) => vm.voiceModelChanged(id)
                    Component.onCompleted: vm.validateVoiceModel()
                }
            }
            Divider {}
            EditorRow {
                label: "Language Model"
                ModePicker {
                    objectName: "loftLanguageModelPicker"
                    choices: vm.languageModels
                    value: vm.languageModelID
                    onUserChose: (id) => vm.languageModelChanged(id)
                    Component.onCompleted: vm.validateLanguageModel()
                }
            }
        }
    }
}
