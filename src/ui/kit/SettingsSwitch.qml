import QtQuick

// An on/off switch that shows its checked value and reports the user's flip through
// toggled(); it never changes checked itself, so the caller's binding stays:
//     SettingsSwitch { checked: settings.autoPasteEnabled; onToggled: (on) => settings.autoPasteEnabled = on }
Item {
    id: root
    property bool checked: false
    signal toggled(bool checked)
    implicitWidth: 38
    implicitHeight: 22
    activeFocusOnTab: true
    opacity: enabled ? 1 : 0.45
    function flip() {
        if (enabled)
            root.toggled(!root.checked)
    }
    Rectangle {
        objectName: "switchTrack"
        anchors.fill: parent
        radius: height / 2
        color: root.checked ? Theme.systemBlue : (Theme.isDark ? Qt.rgba(1, 1, 1, 0.18) : Qt.rgba(0, 0, 0, 0.12))
        border.width: root.activeFocus ? 2 : 0
        border.color: Theme.alpha(Theme.systemBlue, 0.5)
        Behavior on color { ColorAnimation { duration: 120 } }
    }
    Rectangle {
        objectName: "switchKnob"
        width: root.height - 4
        height: width
        radius: width / 2
        y: 2
        x: root.checked ? root.width - width - 2 : 2
        color: "white"
        border.color: Qt.rgba(0, 0, 0, 0.1)
        Behavior on x { NumberAnimation { duration: 120; easing.type: Easing.InOutQuad } }
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: root.flip()
    }
    Keys.onSpacePressed: root.flip()
}
