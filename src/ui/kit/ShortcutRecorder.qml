import QtQuick
import QtQuick.Controls.Basic as Basic
import Sayloft.Kit

// Records a global shortcut from the keyboard. Shows shortcutText (the caller's
// description of the stored shortcut, "Alt+Space") or "Record Shortcut" when there is
// none. A click starts recording: the held modifiers show as they are pressed, and the
// first recordable combination (a key with Ctrl, Alt or Super, or a function key) ends
// it with recorded(key, modifiers, sequence): a Qt key, Qt modifiers and the portable
// key sequence ("Alt+Shift+K"). Esc or a click elsewhere ends recording without change;
// Backspace or Delete, or the clear button, report cleared(). A problem (the desktop
// holds the shortcut, say) shows as a warning mark with the text as its tooltip.
FocusScope {
    id: root
    property string shortcutText
    property string problem
    property bool recording: false
    property string heldModifiers
    signal recorded(int key, int modifiers, string sequence)
    signal cleared()
    implicitWidth: 150
    implicitHeight: 24
    activeFocusOnTab: true

    function startRecording() {
        heldModifiers = ""
        recording = true
        field.forceActiveFocus()
    }
    function stopRecording() {
        recording = false
        heldModifiers = ""
    }
    // Handles one key press while recording; true when it was used.
    function handleKey(key, modifiers) {
        if (!recording)
            return false
        const mods = modifiers & (Qt.ShiftModifier | Qt.ControlModifier | Qt.AltModifier | Qt.MetaModifier)
        if (ShortcutText.isModifierKey(key)) {
            heldModifiers = ShortcutText.modifiersPrefix(ShortcutText.modifiersAfter(key, mods, true))
            return true
        }
        if (mods === 0 && key === Qt.Key_Escape) {
            stopRecording()
            return true
        }
        if (mods === 0 && (key === Qt.Key_Backspace || key === Qt.Key_Delete)) {
            stopRecording()
            root.cleared()
            return true
        }
        if (!ShortcutText.isRecordable(key, mods))
            return true
        stopRecording()
        root.recorded(key, mods, ShortcutText.portableText(key, mods))
        return true
    }

    Rectangle {
        id: field
        objectName: "recorderField"
        anchors.fill: parent
        radius: 6
        focus: true
        color: root.recording ? Theme.alpha(Theme.systemBlue, 0.12) : Theme.controlBackground
        border.width: 1
        border.color: root.recording || root.activeFocus ? Theme.systemBlue : Theme.separator
        onActiveFocusChanged: if (!activeFocus) root.stopRecording()
        Keys.onPressed: (event) => {
            if (root.handleKey(event.key, event.modifiers))
                event.accepted = true
            else if (event.key === Qt.Key_Space || event.key === Qt.Key_Return) {
                root.startRecording()
                event.accepted = true
            }
        }
        Keys.onReleased: (event) => {
            if (root.recording && ShortcutText.isModifierKey(event.key)) {
                root.heldModifiers = ShortcutText.modifiersPrefix(ShortcutText.modifiersAfter(event.key, event.modifiers, false))
                event.accepted = true
            }
        }
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: root.recording ? root.stopRecording() : root.startRecording()
        }
        SymbolImage {
            id: warning
            objectName: "recorderProblem"
            anchors.left: parent.left
            anchors.leftMargin: 6
            anchors.verticalCenter: parent.verticalCenter
            visible: root.problem.length > 0 && !root.recording
            name: "exclamationmark.triangle"
            color: "#ff9500"
            size: 13
            HoverHandler { id: warningHover }
            Basic.ToolTip.visible: warningHover.hovered
            Basic.ToolTip.text: root.problem
        }
        Text {
            objectName: "recorderText"
            anchors.left: warning.visible ? warning.right : parent.left
            anchors.leftMargin: warning.visible ? 4 : 8
            anchors.right: clearButton.visible ? clearButton.left : parent.right
            anchors.rightMargin: 4
            anchors.verticalCenter: parent.verticalCenter
            horizontalAlignment: warning.visible ? Text.AlignLeft : Text.AlignHCenter
            elide: Text.ElideRight
            textFormat: Text.PlainText
            font.pixelSize: Theme.bodySize
            font.strikeout: root.problem.length > 0 && !root.recording
            text: root.recording ? (root.heldModifiers.length ? root.heldModifiers + "…" : qsTr("Press shortcut"))
                                 : (root.shortcutText.length ? root.shortcutText : qsTr("Record Shortcut"))
            color: root.recording || root.shortcutText.length === 0 ? Theme.secondary : Theme.primary
        }
        Item {
            id: clearButton
            objectName: "recorderClear"
            anchors.right: parent.right
            anchors.rightMargin: 4
            anchors.verticalCenter: parent.verticalCenter
            width: 16
            height: 16
            visible: root.shortcutText.length > 0 && !root.recording
            Rectangle {
                anchors.fill: parent
                radius: 8
                color: Theme.alpha(Theme.systemGray, 0.7)
            }
            SymbolImage {
                anchors.centerIn: parent
                name: "xmark"
                size: 8
                color: Theme.inverse
            }
            MouseArea {
                anchors.fill: parent
                onClicked: root.cleared()
            }
        }
    }
}
