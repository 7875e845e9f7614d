import QtQuick
import Sayloft.Kit
import Sayloft.History

// The speakers sidebar: one name field per speaker number of the segments, written to
// meta.json by "Save changes".
Column {
    id: root
    required property HistoryManager historyManager
    objectName: "speakersView"
    spacing: 8

    Repeater {
        model: root.historyManager.speakers
        delegate: Column {
            id: speaker
            required property int index
            required property string label
            required property string name
            width: root.width
            spacing: 6
            bottomPadding: 8
            Text { text: speaker.label; color: Theme.primary; font.pixelSize: 11 }
            ResizingTextView {
                objectName: "speakerName-" + speaker.index
                width: parent.width
                height: 30
                text: speaker.name
                placeholder: "Unnamed"
                lineLimit: 1
                canHaveNewLineCharacters: false
                font.pixelSize: Theme.bodySize
                onEdited: (text) => root.historyManager.speakers.setNameAt(speaker.index, text)
            }
        }
    }
    PrimaryButtonStyle {
        objectName: "saveSpeakers"
        text: "Save changes"
        onClicked: root.historyManager.saveSelectedSpeakerNames()
    }
    Text {
        objectName: "speakersError"
        width: root.width
        visible: text.length > 0
        wrapMode: Text.Wrap
        text: root.historyManager.speakerNamesError.length
              ? "The names could not be saved: " + root.historyManager.speakerNamesError : ""
        color: Theme.isDark ? "#ff6961" : "#c62828"
        font.pixelSize: 11
    }
}
