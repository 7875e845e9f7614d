import QtQuick
import QtQuick.Controls.Basic as Basic
import Sayloft.Kit
import Sayloft.Models

// The sheet that adds a custom cloud model: provider, model, key and an optional name.
// A passed connection test turns "Test Connection" into "Save Model".
Item {
    id: root
    required property ModelManager modelManager
    // After a successful save, and after "Cancel"; the host closes the sheet.
    signal complete()
    signal cancel()
    readonly property ModelCreateViewModel viewModel: sheet

    implicitWidth: 360
    implicitHeight: Math.max(350, column.implicitHeight + 32)

    ModelCreateViewModel {
        id: sheet
        modelManager: root.modelManager
        onCompleted: root.complete()
        onCancelled: root.cancel()
    }
    Component.onCompleted: sheet.shown()

    component Caption: Text {
        font.pixelSize: 10
        color: Theme.primary
    }
    component Picker: Basic.ComboBox {
        id: picker
        implicitWidth: 300
        implicitHeight: 26
        // The opened list's rows go with the list: deleted later, after it, they crash.
        Component.onDestruction: if (popup && popup.contentItem) popup.contentItem.model = null
        textRole: "name"
        font.pixelSize: Theme.bodySize
        contentItem: Text {
            leftPadding: 8
            text: picker.displayText
            font: picker.font
            color: Theme.primary
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
        }
        background: Rectangle {
            radius: 5
            color: Theme.controlBackground
            border.color: Theme.separator
        }
    }

    Column {
        id: column
        anchors.centerIn: parent
        width: 300
        spacing: 8

        Item {
            width: parent.width
            height: 40 + 16
            AssetImage {
                objectName: "providerLogo"
                anchors.centerIn: parent
                name: sheet.providerLogo
                size: 40
            }
        }
        Column {
            width: 300
            spacing: 1
            bottomPadding: 4
            Caption { text: "Provider" }
            Picker {
                objectName: "providerPicker"
                model: sheet.availableProviders
                currentIndex: sheet.selectedProviderIndex
                onActivated: (index) => sheet.selectProviderAt(index)
            }
        }
        Column {
            width: 300
            spacing: 1
            bottomPadding: 4
            Caption { text: "Model" }
            Picker {
                objectName: "modelPicker"
                model: sheet.providerModels
                currentIndex: sheet.selectedModelIndex
                onActivated: (index) => sheet.selectModelAt(index)
            }
            Text {
                objectName: "modelHint"
                visible: text.length > 0
                text: sheet.modelHint
                font.pixelSize: Theme.bodySize - 2
                color: Theme.secondary
            }
            Text {
                objectName: "ollamaNote"
                width: parent.width
                visible: text.length > 0 && !sheet.needsAPIKey
                text: sheet.ollamaNote
                wrapMode: Text.Wrap
                font.pixelSize: Theme.bodySize - 2
                color: Theme.secondary
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
        Column {
            width: 300
            spacing: 1
            bottomPadding: 4
            visible: sheet.needsAPIKey
            Caption { text: "API Key" }
            Basic.TextField {
                objectName: "apiKeyField"
                width: 300
                echoMode: TextInput.Password
                placeholderText: "sk-xxxxxxxxxxxxxxxxxxxxxxxxxxxxx"
                text: sheet.apiKey
                onTextEdited: sheet.apiKey = text
                color: Theme.primary
                placeholderTextColor: Theme.placeholder
                background: Rectangle {
                    radius: 5
                    color: Theme.controlBackground
                    border.color: Theme.separator
                }
            }
        }
        Column {
            width: 300
            spacing: 1
            bottomPadding: 4
            Caption { text: "Name (optional)" }
            Basic.TextField {
                objectName: "nameField"
                width: 300
                placeholderText: sheet.selectedModelName
                text: sheet.modelName
                onTextEdited: sheet.modelName = text
                color: Theme.primary
                placeholderTextColor: Theme.placeholder
                background: Rectangle {
                    radius: 5
                    color: Theme.controlBackground
                    border.color: Theme.separator
                }
            }
        }
        Column {
            width: 300
            topPadding: 8
            bottomPadding: 8
            spacing: 4
            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 8
                SecondaryButtonStyle {
                    objectName: "cancelButton"
                    text: "Cancel"
                    onClicked: sheet.cancel()
                }
                PrimaryButtonStyle {
                    objectName: "primaryButton"
                    text: sheet.primaryButtonTitle
                    isDisabled: sheet.isMissingAPIKey
                    enabled: !sheet.isMissingAPIKey && !sheet.isSaving
                    onClicked: sheet.testOrSave()
                }
            }
            Text {
                objectName: "testResult"
                anchors.horizontalCenter: parent.horizontalCenter
                height: Math.max(20, implicitHeight)
                verticalAlignment: Text.AlignVCenter
                text: sheet.testResultText
                font.pixelSize: 10
                color: Theme.primary
            }
            Text {
                objectName: "saveError"
                width: parent.width
                visible: text.length > 0
                text: sheet.saveError
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                font.pixelSize: 10
                color: "#ff3b30"
            }
        }
    }
}
