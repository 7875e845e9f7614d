import QtQuick
import Sayloft.Kit

// A row with a switch over one stored setting; flips go to write(key, on).
SettingsRow {
    id: row
    required property string key
    // The pane's map of stored settings.
    required property QtObject settings
    property var write
    SettingsSwitch {
        objectName: "switch_" + row.key
        checked: row.settings[row.key] === true
        onToggled: (on) => row.write(row.key, on)
    }
}
