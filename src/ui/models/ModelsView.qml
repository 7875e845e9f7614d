import QtQuick
import QtQuick.Controls.Basic as Basic
import QtQuick.Templates as T
import QtQuick.Layouts
import Sayloft.Kit
import Sayloft.Models

// The models pane: a box that adds custom cloud models, the tab picker, the custom
// models of the tab, the catalogue's models of the tab and the experimental switch.
Item {
    id: root
    required property ModelManager modelManager
    // The tab, owned by the settings window: true for voice models.
    property bool showVoiceModels: true
    readonly property int paddingTop: 25
    readonly property ModelsViewModel viewModel: pane
    readonly property string title: pane.title

    implicitWidth: 600
    implicitHeight: 720

    // One segment of the tab picker.
    component Segment: Rectangle {
        id: segment
        required property string label
        required property bool selected
        signal picked()
        // Half the picker, or wider where the 17-point label needs it.
        width: Math.max((300 - 22) / 2, segmentLabel.implicitWidth + 16)
        height: 24
        radius: 5
        color: selected ? Theme.controlBackground : "transparent"
        Text {
            id: segmentLabel
            objectName: "segmentLabel"
            anchors.centerIn: parent
            text: segment.label
            font.pixelSize: 17
            color: Theme.primary
        }
        TapHandler {
            onTapped: segment.picked()
        }
    }

    ModelsViewModel {
        id: pane
        modelManager: root.modelManager
        showVoiceModels: root.showVoiceModels
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.windowBackground
    }

    SettingsScrollView {
        id: scroll
        anchors.fill: parent

        Item { width: 1; height: root.paddingTop - 16 }

        // Custom models box
        Rectangle {
            width: parent.width
            height: box.implicitHeight + 32
            radius: 8
            color: Theme.quinary
            RowLayout {
                id: box
                anchors.fill: parent
                anchors.margins: 16
                Column {
                    spacing: 2
                    Text {
                        text: "Custom Models"
                        font.pixelSize: Theme.title3Size
                        font.weight: Font.DemiBold
                        color: Theme.primary
                    }
                    Text {
                        text: "Use your API keys to access the latest AI models"
                        font.pixelSize: Theme.bodySize
                        color: Theme.primary
                    }
                }
                Item { Layout.fillWidth: true }
                PrimaryButtonStyle {
                    objectName: "addModelButton"
                    text: "Add Model"
                    onClicked: pane.showCreateModel = true
                }
            }
        }

        // Tab row
        Item {
            width: parent.width
            height: tabs.height + 16 + 2
            Row {
                id: tabs
                anchors.right: parent.right
                y: 16
                spacing: 2
                InfoButtonView {
                    anchors.verticalCenter: parent.verticalCenter
                    infoText: "Voice models take your recorded voice and turn it into text.\nLanguage models turn your dictated text into any format, summarize, expand or can fill out templates or to look up information"
                }
                Rectangle {
                    width: segments.implicitWidth + 4
                    height: 28
                    radius: 6
                    color: Theme.alpha(Theme.systemGray, 0.2)
                    Row {
                        id: segments
                        x: 2
                        y: 2
                        // The pane follows the tab flag through its binding.
                        Segment {
                            objectName: "voiceTab"
                            label: "Voice models"
                            selected: pane.showVoiceModels
                            onPicked: root.showVoiceModels = true
                        }
                        Segment {
                            objectName: "languageTab"
                            label: "Language models"
                            selected: !pane.showVoiceModels
                            onPicked: root.showVoiceModels = false
                        }
                    }
                }
            }
        }

        Repeater {
            objectName: "customCards"
            model: pane.customModels
            delegate: CustomModelCard {
                objectName: "custom-" + modelId
                width: scroll.contentColumnWidth
                modelManager: root.modelManager
            }
        }

        Repeater {
            objectName: "catalogueCards"
            model: pane.filteredModels
            delegate: Loader {
                id: cardLoader
                required property string modelId
                required property string name
                required property string formatId
                required property string formatName
                required property int speed
                required property int accuracy
                required property string size
                required property bool isCloud
                required property bool isEnglishOnly
                required property real downloadProgress
                objectName: "card-" + modelId
                width: scroll.contentColumnWidth
                sourceComponent: isCloud ? cloudCard : localCard
                Component {
                    id: cloudCard
                    CloudModelCard {
                        width: cardLoader.width
                        name: cardLoader.name
                        formatId: cardLoader.formatId
                        formatName: cardLoader.formatName
                        speed: cardLoader.speed
                        accuracy: cardLoader.accuracy
                    }
                }
                Component {
                    id: localCard
                    ModelCard {
                        width: cardLoader.width
                        modelId: cardLoader.modelId
                        name: cardLoader.name
                        formatId: cardLoader.formatId
                        speed: cardLoader.speed
                        accuracy: cardLoader.accuracy
                        size: cardLoader.size
                        isEnglishOnly: cardLoader.isEnglishOnly
                        downloadProgress: cardLoader.downloadProgress
                        modelManager: root.modelManager
                    }
                }
            }
        }

        // Experimental row
        Item {
            width: parent.width
            height: 28
            Row {
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                spacing: 2
                SymbolImage {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "atom"
                    size: 13
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Show experimental models"
                    font.pixelSize: 11
                    color: Theme.primary
                }
                Basic.Switch {
                    id: experimentalSwitch
                    objectName: "experimentalSwitch"
                    anchors.verticalCenter: parent.verticalCenter
                    checked: pane.showExperimentalModels
                    onToggled: pane.showExperimentalModels = checked
                    padding: 2
                    indicator: Rectangle {
                        implicitWidth: 26
                        implicitHeight: 15
                        x: experimentalSwitch.leftPadding
                        anchors.verticalCenter: parent.verticalCenter
                        radius: height / 2
                        color: experimentalSwitch.checked ? Theme.systemBlue : Theme.alpha(Theme.systemGray, 0.35)
                        Rectangle {
                            x: experimentalSwitch.checked ? parent.width - width - 1 : 1
                            y: 1
                            width: parent.height - 2
                            height: width
                            radius: width / 2
                            color: "white"
                            Behavior on x { NumberAnimation { duration: 120 } }
                        }
                    }
                }
            }
        }
    }

    Basic.Dialog {
        id: createSheet
        objectName: "createModelSheet"
        modal: true
        parent: T.Overlay.overlay
        anchors.centerIn: parent
        padding: 0
        visible: pane.showCreateModel
        closePolicy: Basic.Popup.NoAutoClose
        onClosed: pane.showCreateModel = false
        background: Rectangle {
            color: Theme.windowBackground
            radius: 10
            border.color: Theme.separator
        }
        contentItem: Loader {
            // A new sheet each time: its state starts from the initial values.
            active: pane.showCreateModel
            sourceComponent: ModelCreateView {
                objectName: "modelCreateView"
                modelManager: root.modelManager
                onComplete: pane.showCreateModel = false
                onCancel: pane.showCreateModel = false
            }
        }
    }
}
