import QtQuick
import Sayloft.Kit

// A row with a switch over one stored setting; flips go to write(key, on).
SettingsRow {
    id: row
    required property string key
    required property var settings
    property var write
    SettingsSwitch {
        objectName: "switch_" + row.key
        checked: row.settings[row.key] === true
        onToggled: (on) => row.write(row.key, on)
    }
}
