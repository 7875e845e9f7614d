import QtQuick
import QtQuick.Controls.Basic as Basic
import Sayloft.Kit
import Sayloft.Settings

// The Text replacements pane: a card that explains the feature with examples, one row per
// stored replacement, and the panel laid over the page from its trailing edge.
Item {
    id: root
    required property ReplacementsPane model

    Shortcut {
        sequences: ["Ctrl+Return", "Ctrl+Enter"]
        enabled: root.visible
        onActivated: root.model.showSheet ? root.model.submit() : root.model.createReplacement()
    }

    Shortcut {
        sequence: "Escape"
        enabled: root.visible && root.model.showSheet
        onActivated: root.model.cancel()
    }

    SettingsScrollView {
        anchors.fill: parent
        Rectangle {
            width: parent.width
            height: card.implicitHeight + 32
            radius: 8
            color: Theme.quinary
            Column {
                id: card
                x: 16; y: 16
                width: parent.width - 32
                Item {
                    width: parent.width
                    height: Math.max(heading.implicitHeight, createButton.implicitHeight)
                    // The pane's title is the window's; the card only explains.
                    Text {
                        id: heading
                        width: parent.width - createButton.width - 12
                        anchors.verticalCenter: parent.verticalCenter
                        text: "Correct spelling, inject links, expand acronyms and create useful macros and snippets."
                        wrapMode: Text.Wrap
                        color: Theme.primary
                        font.pixelSize: Theme.bodySize
                    }
                    PrimaryButtonStyle {
                        id: createButton
                        objectName: "createReplacementButton"
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        enabled: !root.model.showSheet
                        onClicked: root.model.createReplacement()
                        Text { text: "Create"; rightPadding: 4; color: "white"; font.pixelSize: 14 }
                        Text { text: "Ctrl + Enter"; opacity: 0.5; color: "white"; font.pixelSize: 14 }
                    }
                }
                Item { width: 1; height: 20 }
                Text {
                    text: "EXAMPLES"
                    bottomPadding: 4
                    font.pixelSize: 10
                    font.weight: Font.Black
                    color: Theme.primary
                }
                Column {
                    spacing: 4
                    Repeater {
                        model: [["link calendar", "https://cal.example.com/sayloft/15min"],
                                ["Jon", "John"],
                                ["snippet intro", "Hey wanted to make an intro here, have chatted with both.."]]
                        Row {
                            id: example
                            required property var modelData
                            Text { width: 120; text: example.modelData[0]; color: Theme.primary; font.pixelSize: Theme.bodySize; elide: Text.ElideRight }
                            Text { width: card.width - 120; text: example.modelData[1]; color: Theme.primary; font.pixelSize: Theme.bodySize; wrapMode: Text.Wrap }
                        }
                    }
                }
            }
        }
        Repeater {
            model: root.model
            delegate: ReplacementRow {
                width: parent ? parent.width : 0
                onClicked: root.model.editRow(index)
                onDeleteRequested: root.model.deleteRow(index)
            }
        }
    }

    // The panel over the dimmed page; a click on the dimmed part closes it unsaved.
    Item {
        id: panelLayer
        objectName: "panelLayer"
        anchors.fill: parent
        visible: root.model.showSheet
        z: 10
        Rectangle {
            objectName: "dimmedArea"
            anchors.fill: parent
            color: Qt.rgba(0, 0, 0, 0.5)
            MouseArea {
                anchors.fill: parent
                acceptedButtons: Qt.AllButtons
                onClicked: root.model.cancel()
                onWheel: (wheel) => wheel.accepted = true
            }
        }
        Rectangle {
            objectName: "panelColumn"
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.bottom: parent.bottom
            width: sheet.width
            color: Theme.windowBackground
            Rectangle { width: 1; height: parent.height; color: Theme.separator }
            MouseArea { anchors.fill: parent; acceptedButtons: Qt.AllButtons; onWheel: (wheel) => wheel.accepted = true }
            ReplacementSheet {
                id: sheet
                model: root.model
                focus: root.model.showSheet
            }
        }
    }
}
