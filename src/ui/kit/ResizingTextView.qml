import QtQuick
import QtQuick.Controls.Basic as Basic
import Sayloft.Kit

// The text editor of the settings and editors: a single-line field or a multi-line
// editor whose height follows its text, with a placeholder and, while editable, a
// rounded border. Tab and Shift-Tab move the focus; Return goes to insertNewlineHandler.
// The view never writes text, so a caller's binding stays: what the user types comes out
// of edited(), for the caller to store (onEdited: (text) => model.word = text); a text
// set from outside replaces the editor's text and is not reported as edited.
Item {
    id: root
    property string text
    property string placeholder
    property bool isEditable: true
    property bool isScrollable: false
    property bool isSelectable: true
    property int lineLimit: 0 // 0: no limit
    property font font: Qt.application.font
    property bool canHaveNewLineCharacters: false
    property color foregroundColor: Theme.primary
    property bool hasGreedyWidth: true
    property bool focusesNextKeyViewByTabKey: true
    // What a screen reader calls the editor.
    property string accessibleName: placeholder
    // function() -> bool: true when it handled Return. Unset: Return inserts a line
    // feed where line feeds are allowed.
    property var insertNewlineHandler: null
    readonly property bool isFocused: edit.activeFocus
    readonly property alias textEdit: edit
    // What the editor shows: the caller's text, or what the user typed since.
    readonly property string currentText: edit.text
    // The user changed the text (typing, pasting, deleting).
    signal edited(string text)
    property bool applyingOutsideText: false

    readonly property int verticalPadding: isEditable ? 8 : 0
    readonly property int horizontalPadding: isEditable ? 9 : 0
    readonly property int extraBottom: isEditable && canHaveNewLineCharacters ? 20 : 0

    TextMetrics { id: lineMetrics; font: root.font; text: "Xg" }
    readonly property real lineHeight: Math.ceil(lineMetrics.height)
    readonly property int visibleLines: lineLimit > 0 ? Math.min(edit.lineCount, lineLimit) : Math.max(edit.lineCount, 1)

    implicitWidth: hasGreedyWidth ? 200 : sizing.implicitWidth + 2 * horizontalPadding
    implicitHeight: Math.max(1, visibleLines) * lineHeight + 2 * verticalPadding + extraBottom

    Text { id: sizing; visible: false; text: edit.text.length ? edit.text : " "; font: root.font }

    Rectangle {
        anchors.fill: parent
        visible: root.isEditable
        color: Theme.controlBackground
        radius: 10
        border.width: 1
        border.color: Theme.separator
    }

    Flickable {
        id: flick
        x: root.horizontalPadding
        y: root.verticalPadding
        width: root.width - 2 * root.horizontalPadding
        height: root.height - 2 * root.verticalPadding - root.extraBottom
        contentWidth: width
        contentHeight: edit.contentHeight
        clip: true
        interactive: root.isScrollable && contentHeight > height
        boundsBehavior: Flickable.StopAtBounds
        Basic.ScrollBar.vertical: Basic.ScrollBar { policy: flick.interactive ? Basic.ScrollBar.AsNeeded : Basic.ScrollBar.AlwaysOff }
        // Wheel events over an editor that does not scroll go to what lies around it.
        WheelHandler { enabled: !flick.interactive; acceptedDevices: PointerDevice.AllDevices; onWheel: (event) => event.accepted = false }

        TextEdit {
            id: edit
            width: flick.width
            font: root.font
            color: root.foregroundColor
            readOnly: !root.isEditable
            selectByMouse: root.isSelectable
            wrapMode: root.lineLimit === 1 ? TextEdit.NoWrap : TextEdit.Wrap
            textFormat: TextEdit.PlainText
            selectionColor: Theme.systemBlue
            activeFocusOnTab: root.isEditable || root.isSelectable
            Accessible.role: Accessible.EditableText
            Accessible.name: root.accessibleName
            Accessible.multiLine: root.canHaveNewLineCharacters
            Accessible.readOnly: readOnly
            Component.onCompleted: {
                root.applyingOutsideText = true
                text = root.text
                root.applyingOutsideText = false
            }
            onTextChanged: {
                // The caller's own text (set from outside) is shown as it is.
                if (root.applyingOutsideText || text === root.text)
                    return
                if (!root.canHaveNewLineCharacters && text.indexOf("\n") >= 0) {
                    const pos = cursorPosition
                    const cleaned = TextUtilities.removingLineFeeds(text)
                    text = cleaned
                    cursorPosition = Math.min(pos, cleaned.length)
                    return
                }
                root.edited(text)
            }
            Keys.onPressed: (event) => {
                if (event.key === Qt.Key_Tab || event.key === Qt.Key_Backtab) {
                    if (root.focusesNextKeyViewByTabKey) {
                        const next = edit.nextItemInFocusChain(event.key === Qt.Key_Tab)
                        if (next && next !== edit)
                            next.forceActiveFocus(event.key === Qt.Key_Tab ? Qt.TabFocusReason : Qt.BacktabFocusReason)
                        event.accepted = true
                    } else if (event.key === Qt.Key_Tab && !readOnly) {
                        edit.insert(cursorPosition, "\t")
                        event.accepted = true
                    }
                    return
                }
                if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                    if (root.insertNewlineHandler) {
                        if (root.insertNewlineHandler()) {
                            event.accepted = true
                            return
                        }
                    }
                    if (!root.canHaveNewLineCharacters)
                        event.accepted = true
                }
            }
            // Focus gained by Tab or from code puts the caret at the start; a press puts it
            // where the press was, as the press is handled after the focus moves. Focus
            // that leaves with the window and comes back with it keeps the caret.
            onActiveFocusChanged: {
                if (activeFocus) {
                    if (!root.focusLeftWithWindow && !root.focusByPress)
                        select(0, 0)
                    root.focusLeftWithWindow = false
                    Qt.callLater(() => root.ringShown = edit.activeFocus)
                    return
                }
                root.ringShown = false
                root.focusLeftWithWindow = !(Window.window && Window.window.active)
                if (!root.focusLeftWithWindow)
                    Qt.callLater(() => { if (!edit.activeFocus) edit.select(0, 0) })
            }
            // Limit a selection made elsewhere to the text's length.
            Connections {
                target: root
                function onTextChanged() {
                    if (edit.text !== root.text) {
                        const start = Math.min(edit.selectionStart, root.text.length)
                        const end = Math.min(edit.selectionEnd, root.text.length)
                        root.applyingOutsideText = true
                        edit.text = root.text
                        root.applyingOutsideText = false
                        edit.select(start, end)
                    }
                }
            }
        }
    }

    // Sees every press first. One on the text goes on to the editor, which puts the
    // caret there before it takes the focus; one elsewhere in the box (the paddings, the
    // space below the last line) focuses the editor with the caret at the nearest place.
    // Either way the focus it brings keeps the caret where the press was.
    property bool focusByPress: false
    MouseArea {
        objectName: "pressArea"
        anchors.fill: parent
        enabled: root.isEditable || root.isSelectable
        cursorShape: root.isEditable ? Qt.IBeamCursor : Qt.ArrowCursor
        onPressed: (mouse) => {
            root.focusByPress = true
            Qt.callLater(() => root.focusByPress = false)
            const at = mapToItem(edit, mouse.x, mouse.y)
            if (edit.contains(at) && at.y < edit.contentHeight) {
                mouse.accepted = false
                return
            }
            edit.forceActiveFocus(Qt.MouseFocusReason)
            edit.cursorPosition = edit.positionAt(at.x, at.y)
        }
    }

    // The focus ring: drawn on the box's edge in the accent colour, it fades in while
    // shrinking from 1.03 to 1.0 in 0.2 s when the editor gains the focus, and goes at
    // once when it loses it.
    property bool ringShown: false
    property bool focusLeftWithWindow: false
    Rectangle {
        id: focusRing
        objectName: "focusRing"
        anchors.fill: parent
        anchors.margins: -border.width / 2
        radius: 10 + border.width / 2
        color: "transparent"
        border.width: 4
        border.color: Qt.rgba(Theme.systemBlue.r, Theme.systemBlue.g, Theme.systemBlue.b, 0.5)
        opacity: 0
        scale: 1.03
        states: State {
            name: "focused"
            when: root.isEditable && root.ringShown
            PropertyChanges { target: focusRing; opacity: 1; scale: 1 }
        }
        transitions: Transition {
            to: "focused"
            NumberAnimation { properties: "opacity,scale"; duration: 200; easing.type: Easing.InOutQuad }
        }
    }

    Text {
        x: root.horizontalPadding
        y: root.verticalPadding
        width: flick.width
        visible: edit.length === 0 && root.placeholder.length > 0
        text: root.placeholder
        font: root.font
        color: Theme.placeholder
        elide: Text.ElideRight
        textFormat: Text.PlainText
    }
}
