import QtQuick
import Sayloft.Kit
import Sayloft.History

// The details sidebar: how long the recording and its processing took, when it was
// taken, what it was made with and, after a language model answered, its prompt.
Column {
    id: root
    required property HistoryViewModel viewModel
    objectName: "metadataView"
    spacing: 8

    Component {
        id: detailRowDelegate
        Column {
            id: detailRow
            required property string label
            required property string value
            required property bool dividerBefore
            width: parent ? parent.width : 0
            spacing: 8
            Rectangle { visible: detailRow.dividerBefore; width: parent.width; height: 1; color: Theme.separator }
            Item {
                objectName: "detailRow-" + detailRow.label
                width: parent.width
                height: Math.max(labelText.implicitHeight, valueText.implicitHeight)
                Text { id: labelText; text: detailRow.label; color: Theme.primary; font.pixelSize: Theme.bodySize }
                Text {
                    id: valueText
                    anchors.right: parent.right
                    width: Math.min(implicitWidth, parent.width - labelText.implicitWidth - 12)
                    horizontalAlignment: Text.AlignRight
                    elide: Text.ElideRight
                    text: detailRow.value
                    color: Theme.primary
                    font.pixelSize: Theme.bodySize
                }
            }
        }
    }

    Text { text: "Recording"; color: Theme.primary; font.pixelSize: Theme.bodySize }
    SettingsCard {
        width: root.width
        Repeater { model: root.viewModel.recordingDetails; delegate: detailRowDelegate }
    }
    Item { width: 1; height: 12 }
    Text { text: "Configuration"; color: Theme.primary; font.pixelSize: Theme.bodySize }
    SettingsCard {
        width: root.width
        Repeater { model: root.viewModel.configurationDetails; delegate: detailRowDelegate }
    }
    Text {
        objectName: "promptTitle"
        visible: root.viewModel.showsPrompt
        topPadding: 8
        text: "Prompt"
        color: Theme.primary
        font.pixelSize: Theme.bodySize
    }
    SettingsCard {
        visible: root.viewModel.showsPrompt
        width: root.width
        SelectableTextView {
            width: parent.width
            text: root.viewModel.prompt
            font.pixelSize: Theme.bodySize
        }
    }
}
