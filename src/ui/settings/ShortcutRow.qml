import QtQuick
import Sayloft.Kit
import Sayloft.Settings
import QtQuick.Controls.Basic as Basic

// One shortcut of the Keyboard group: its label, then a 250-wide compartment of a
// "Reset" button and the recorder; a shortcut the desktop holds says so under the label.
SettingsRow {
    id: row
    required property ConfigurationPane pane
    required property string shortcutName
    property string resetHelp
    readonly property string problem: pane.shortcutProblems[shortcutName] || ""
    detail: problem
    detailColor: "#ff9500"
    Row {
        width: 250
        spacing: 6
        layoutDirection: Qt.RightToLeft
        ShortcutRecorder {
            objectName: "recorder_" + row.shortcutName
            width: 150
            shortcutText: row.pane.shortcutDescriptions[row.shortcutName] || ""
            problem: row.problem
            onRecorded: (key, modifiers, sequence) => row.pane.recordShortcut(row.shortcutName, key, modifiers)
            onCleared: row.pane.clearShortcut(row.shortcutName)
        }
        StyledButton {
            objectName: "reset_" + row.shortcutName
            text: qsTr("Reset")
            labelPaddingX: 4
            textColor: Theme.systemBlue
            hoverEnabled: true
            onClicked: row.pane.resetShortcut(row.shortcutName)
            HoverHandler { id: resetHover }
            Basic.ToolTip.visible: resetHover.hovered && row.resetHelp.length > 0
            Basic.ToolTip.text: row.resetHelp
        }
    }
}
