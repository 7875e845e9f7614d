import QtQuick
import QtQuick.Controls.Basic as Basic
import Sayloft.Kit
import Sayloft.Recording

// Below the wave while a live transcription records: the final text with the interim
// text in grey (live model), or the transcript chunks as a scrolling list.
Item {
    id: root
    required property RecordingViewController controller
    readonly property WhisperState dictation: controller ? controller.dictation : null
    readonly property bool usesHTML: controller ? controller.plannedVoiceModelStreamsLive : false
    readonly property int chunkCount: dictation ? dictation.realtimeText.length : 0
    implicitHeight: 1 + (usesHTML ? htmlLoader.implicitHeight : RecordingFormat.realtimeHeight(chunkCount))

    Rectangle {
        anchors.fill: parent
        color: Theme.isDark ? "black" : "white"
    }
    Rectangle {
        width: parent.width
        height: 1
        color: Theme.separator
    }
    Loader {
        id: htmlLoader
        objectName: "liveHTML"
        y: 1
        width: root.width
        active: root.usesHTML
        sourceComponent: HTMLDisplay {
            width: root.width
            height: implicitHeight
            controller: root.controller
            html: root.dictation ? RecordingFormat.preresultHTML(root.dictation.resultText, root.dictation.preresultText) : ""
        }
    }
    ListView {
        id: chunks
        objectName: "chunkList"
        visible: !root.usesHTML
        y: 1
        width: root.width
        height: RecordingFormat.realtimeHeight(root.chunkCount)
        clip: true
        model: root.dictation ? root.dictation.realtimeText : []
        boundsBehavior: Flickable.StopAtBounds
        Basic.ScrollBar.vertical: Basic.ScrollBar { policy: Basic.ScrollBar.AsNeeded }
        delegate: Column {
            required property string modelData
            width: chunks.width
            Rectangle { width: parent.width; height: 1; color: Theme.separator }
            TextEdit {
                width: parent.width
                padding: 32
                text: modelData
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.Wrap
                textFormat: TextEdit.PlainText
                font.pixelSize: Theme.title3Size
                color: Theme.primary
            }
        }
    }
    // realtimeTextUpdate: a quarter second later, scroll to the end.
    Connections {
        target: Notifications
        function onRealtimeTextUpdate() { scrollTimer.createObject(root) }
    }
    Component {
        id: scrollTimer
        Timer {
            interval: 250
            running: true
            onTriggered: {
                chunks.positionViewAtEnd()
                destroy()
            }
        }
    }
}
