import QtQuick
import Sayloft.Kit
import Sayloft.Recording

// The print face's content: the result as HTML, or "No voice found" when a finished
// dictation produced no text; "Copied to clipboard" when the result was left there.
Item {
    id: root
    required property RecordingViewController controller
    readonly property WhisperState dictation: controller ? controller.dictation : null
    readonly property bool showsNotice: dictation !== null
                                        && dictation.currentState === RecordingState.Complete
                                        && dictation.resultText.length === 0
    readonly property bool leftOnClipboard: dictation !== null && dictation.resultLeftOnClipboard && !showsNotice
    implicitHeight: (showsNotice ? 80 : display.implicitHeight) + (leftOnClipboard ? copiedNotice.implicitHeight + 8 : 0)
    Text {
        objectName: "noVoiceNotice"
        visible: root.showsNotice
        anchors.centerIn: parent
        text: "No voice found"
        font.italic: true
        font.pixelSize: Theme.title3Size
        opacity: 0.5
        color: Theme.primary
    }
    HTMLDisplay {
        id: display
        objectName: "resultDisplay"
        visible: !root.showsNotice
        width: root.width
        height: implicitHeight
        controller: root.controller
        backdropHeight: root.height
        html: root.dictation ? RecordingFormat.resultHTML(root.dictation.resultText) : ""
    }
    Text {
        id: copiedNotice
        objectName: "copiedToClipboardNotice"
        visible: root.leftOnClipboard
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        text: "Copied to clipboard"
        font.pixelSize: Theme.bodySize
        opacity: 0.6
        color: Theme.primary
    }
}
