import QtQuick
import QtQuick.Layouts
import Sayloft.Kit
import Sayloft.Modes

// The template chooser: a two-column grid of the templates, Messages selected at first;
// "Create" submits the selected template's key.
Item {
    id: root
    required property ModeManager modeManager
    property string selectedModeKey: "messages"
    property string errorText
    signal submit(string key)
    signal hide()
    implicitWidth: 600
    implicitHeight: 350

    // The key of the first template with selectedModeKey; "" when there is none.
    function chosenKey() {
        for (let i = 0; i < templates.count; ++i) {
            if (templates.itemAt(i).templateKey === root.selectedModeKey)
                return root.selectedModeKey
        }
        return ""
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 8
        Item { Layout.fillHeight: true }
        Text {
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 8
            Layout.bottomMargin: 8
            text: "Create a Mode"
            font.pixelSize: 22
            font.bold: true
            color: Theme.primary
        }
        GridLayout {
            Layout.fillWidth: true
            columns: 2
            rowSpacing: 10
            columnSpacing: 8
            Repeater {
                id: templates
                model: root.modeManager.templateList
                delegate: ModeTemplateButton {
                    required property string key
                    required property string name
                    required property string icon
                    objectName: "template_" + key
                    templateKey: key
                    templateName: name
                    templateIcon: icon
                    Layout.fillWidth: true
                    Layout.minimumWidth: 10
                    isSelected: key === root.selectedModeKey
                    onClicked: (k) => root.selectedModeKey = k
                }
            }
        }
        Text {
            Layout.fillWidth: true
            visible: root.errorText.length > 0
            text: root.errorText
            color: "#ff3b30"
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
        }
        Item { Layout.fillHeight: true }
        Row {
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 8
            Layout.bottomMargin: 8
            spacing: 8
            SecondaryButtonLargeStyle { objectName: "cancelButton"; text: "Cancel"; onClicked: root.hide() }
            PrimaryButtonLargeStyle {
                objectName: "createButton"
                text: "Create"
                onClicked: {
                    const key = root.chosenKey()
                    if (key.length > 0)
                        root.submit(key)
                }
            }
        }
    }
}
