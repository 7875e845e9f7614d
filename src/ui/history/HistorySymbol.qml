import QtQuick
import Sayloft.Kit

// A symbol of the history views: the kit's drawing where it has one, else a small
// drawing of our own.
Item {
    id: root
    property string name
    property color color: Theme.primary
    property real size: 16
    implicitWidth: size
    implicitHeight: size

    readonly property var kitNames: ({
        "person.2.fill": "person.2",
        "trash.fill": "trash",
        "brain.fill": "brain.fill",
        "waveform": "waveform",
        "doc.on.doc": "doc.on.doc",
        "folder": "folder",
        "play.fill": "play.fill",
        "pause.fill": "pause.fill"
    })
    readonly property bool circled: name === "play.circle.fill" || name === "pause.circle.fill"
    readonly property bool sidebar: name === "sidebar.trailing" || name === "sidebar.leading"

    SymbolImage {
        anchors.centerIn: parent
        visible: !root.circled && !root.sidebar && root.name !== "arrow.forward"
        name: visible ? (root.kitNames[root.name] || root.name) : ""
        color: root.color
        size: root.size
    }
    // A filled disc with the play or pause symbol knocked out.
    Rectangle {
        anchors.centerIn: parent
        visible: root.circled
        width: root.size
        height: root.size
        radius: root.size / 2
        color: root.color
        SymbolImage {
            anchors.centerIn: parent
            anchors.horizontalCenterOffset: root.name === "play.circle.fill" ? root.size * 0.04 : 0
            name: root.circled ? (root.name === "play.circle.fill" ? "play.fill" : "pause.fill") : ""
            color: Theme.isDark ? "#000000" : "#ffffff"
            size: root.size * 0.5
        }
    }
    // A window outline with its trailing or leading pane.
    Rectangle {
        anchors.centerIn: parent
        visible: root.sidebar
        width: root.size
        height: root.size * 0.8
        radius: root.size * 0.15
        color: "transparent"
        border.color: root.color
        border.width: Math.max(1, root.size / 12)
        Rectangle {
            x: root.name === "sidebar.trailing" ? parent.width * 0.62 : parent.width * 0.38 - width
            y: 0
            width: Math.max(1, root.size / 12)
            height: parent.height
            color: root.color
        }
    }
    Text {
        anchors.centerIn: parent
        visible: root.name === "arrow.forward"
        text: "\u2192"
        color: root.color
        font.pixelSize: root.size
    }
}
