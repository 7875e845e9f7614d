import QtQuick
import QtQuick.Controls.Basic as Basic
import QtQuick.Layouts
import Sayloft.Kit
import Sayloft.Modes

// The modes tab: the list of modes with its header card, or the editor of the selected
// mode; the template chooser as a sheet.
Item {
    id: root
    required property ModeManager modeManager
    required property ModelManager modelManager
    // The settings window's selected tab and the models tab's list; handed to the editors.
    property string selectedTabID
    property bool showVoiceModels: true
    readonly property string title: viewModel.title
    readonly property ModesListViewModel viewModel: listViewModel
    implicitWidth: 650
    implicitHeight: 560

    ModesListViewModel {
        id: listViewModel
        modeManager: root.modeManager
        modelManager: root.modelManager
    }

    // The toolbar: back in the editor (given by the editor) and the mode's name, "plus" and
    // info in the list (whose title is the settings window's).
    Item {
        id: toolbar
        width: parent.width
        height: 40
        Text {
            objectName: "title"
            visible: listViewModel.selectedModeKey.length > 0
            anchors.centerIn: parent
            text: listViewModel.title
            font.pixelSize: Theme.bodySize
            font.bold: true
            color: Theme.primary
        }
        Row {
            visible: listViewModel.selectedModeKey.length === 0
            anchors.verticalCenter: parent.verticalCenter
            x: 12
            spacing: 12
            InfoButtonView {
                anchors.verticalCenter: parent.verticalCenter
                infoText: "Modes can be used to quickly change the configuration of Sayloft between different voice models, languages, and language model prompts.\n\nYou can switch between modes from the menu bar icon by right clicking and finding the select mode drop down."
            }
        }
        Basic.Button {
            objectName: "plusButton"
            visible: listViewModel.selectedModeKey.length === 0
            anchors.verticalCenter: parent.verticalCenter
            anchors.right: parent.right
            anchors.rightMargin: 12
            flat: true
            leftPadding: 4
            rightPadding: 4
            contentItem: SymbolImage { name: "plus"; size: 14 }
            Basic.ToolTip.visible: hovered
            Basic.ToolTip.text: "Create a new mode"
            onClicked: listViewModel.showCreateModeSheet = true
        }
    }

    SettingsScrollView {
        id: list
        objectName: "modesList"
        visible: listViewModel.selectedModeKey.length === 0
        anchors.top: toolbar.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        // The scroll view keeps the cards the standard padding from the pane's edges.
        Rectangle {
            objectName: "headerCard"
            width: parent.width
            implicitHeight: header.implicitHeight + 32
            radius: 8
            color: Theme.quinary
            RowLayout {
                id: header
                x: 16
                width: parent.width - 32
                anchors.verticalCenter: parent.verticalCenter
                Text {
                    Layout.fillWidth: true
                    text: "Create modes for messages, emails, documents, another language or meetings!"
                    wrapMode: Text.Wrap
                    font.pixelSize: Theme.bodySize
                    color: Theme.primary
                }
                PrimaryButtonStyle {
                    objectName: "createModeButton"
                    text: "Create Mode"
                    onClicked: listViewModel.showCreateModeSheet = true
                }
            }
        }
        ModeList {
            objectName: "modeList"
            width: parent.width
            modeManager: root.modeManager
            onSelected: (key) => listViewModel.select(key)
        }
    }

    Loader {
        id: editor
        objectName: "editorLoader"
        anchors.top: toolbar.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        active: listViewModel.selectedModeKey.length > 0
        sourceComponent: listViewModel.selectedIsLoft ? loftEditor : modeEditor
    }
    Component {
        id: modeEditor
        ModeEditView {
            modeManager: root.modeManager
            modelManager: root.modelManager
            modeKey: listViewModel.selectedModeKey
            onNavigateBack: listViewModel.clearSelection()
            onDeleted: listViewModel.clearSelection()
            onModelsTabRequested: (voice) => { root.showVoiceModels = voice; root.selectedTabID = "models" }
        }
    }
    Component {
        id: loftEditor
        LoftModeEditView {
            modeManager: root.modeManager
            modelManager: root.modelManager
            onNavigateBack: listViewModel.clearSelection()
        }
    }

    Basic.Popup {
        id: sheet
        objectName: "createSheet"
        modal: true
        visible: listViewModel.showCreateModeSheet
        anchors.centerIn: parent
        padding: 0
        closePolicy: Basic.Popup.CloseOnEscape
        onClosed: listViewModel.showCreateModeSheet = false
        background: Rectangle { radius: 10; color: Theme.windowBackground; border.color: Theme.separator }
        contentItem: Loader {
            active: sheet.visible
            sourceComponent: CreateModeView {
                objectName: "createModeView"
                modeManager: root.modeManager
                errorText: listViewModel.createError
                onHide: listViewModel.showCreateModeSheet = false
                onSubmit: (key) => listViewModel.submitTemplate(key)
            }
        }
    }
}
