import QtQuick
import QtQuick.Layouts
import Sayloft.Kit
import Sayloft.Modes

// One card per mode of the mode manager: name (with the Loft icon and the active
// badge), "<voice model> - <language>", a chevron. A tap calls selected(key).
Column {
    id: root
    required property ModeManager modeManager
    signal selected(string key)
    spacing: 8
    width: parent ? parent.width : 550

    Repeater {
        model: root.modeManager.modeList
        delegate: SettingsCard {
            id: card
            required property string key
            required property string name
            required property string detail
            required property bool isActive
            required property bool isLoft
            objectName: "modeCard_" + key
            width: root.width
            RowLayout {
                width: parent.width
                Column {
                    Layout.fillWidth: true
                    spacing: 2
                    Row {
                        spacing: 4
                        bottomPadding: 2
                        AssetImage {
                            objectName: "loftIcon"
                            visible: card.isLoft
                            name: "Icon"
                            size: 14
                            anchors.verticalCenter: parent.verticalCenter
                        }
                        Text {
                            text: card.name
                            font.bold: true
                            font.pixelSize: 14
                            color: Theme.primary
                            textFormat: Text.PlainText
                            anchors.verticalCenter: parent.verticalCenter
                        }
                        ActiveBadge {
                            visible: card.isActive
                            anchors.verticalCenter: parent.verticalCenter
                        }
                    }
                    Text {
                        text: card.detail
                        font.pixelSize: Theme.bodySize
                        color: Theme.primary
                        textFormat: Text.PlainText
                    }
                }
                SymbolImage { name: "chevron.right"; size: 12; color: Theme.secondary }
            }
            Accessible.role: Accessible.Button
            Accessible.name: card.name
            Accessible.onPressAction: root.selected(card.key)
            TapHandler { onTapped: root.selected(card.key) }
        }
    }
}
