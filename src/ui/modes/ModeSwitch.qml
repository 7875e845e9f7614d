import QtQuick
import QtQuick.Controls.Basic as Basic
import Sayloft.Kit
import Sayloft.Modes

// A switch that shows `value` and reports the user's toggles only. After a toggle it
// shows `value` again, so a rule that refuses the change is visible at once.
Basic.Switch {
    id: root
    property bool value
    signal userToggled(bool on)
    checked: value
    padding: 0
    onToggled: {
        const on = checked
        root.userToggled(on)
        checked = Qt.binding(function() { return root.value })
    }
    indicator: Rectangle {
        implicitWidth: 38
        implicitHeight: 22
        radius: 11
        color: root.checked ? Theme.systemBlue : Theme.alpha(Theme.systemGray, 0.35)
        opacity: root.enabled ? 1 : 0.45
        Rectangle {
            x: root.checked ? parent.width - width - 2 : 2
            y: 2
            width: 18
            height: 18
            radius: 9
            color: "white"
            Behavior on x { NumberAnimation { duration: 120 } }
        }
    }
}
