import QtQuick
import Sayloft.Kit
import Sayloft.Recording

// The 46-point strip at the foot of the window: where the dictation stands (or, in the
// Loft Mode, the front application), the mode button, and the key hints.
Item {
    id: root
    required property RecordingViewController controller
    readonly property WhisperState dictation: controller ? controller.dictation : null
    readonly property KeyboardManager keyboard: controller ? controller.keyboard : null
    readonly property FrontApplicationViewModel frontApp: controller ? controller.frontApplication : null
    readonly property int state: dictation ? dictation.currentState : RecordingState.Ready
    readonly property bool switcherShown: controller ? controller.showModeSwitchView : false
    readonly property bool busy: state === RecordingState.Initializing
                                 || state === RecordingState.Processing
                                 || state === RecordingState.Printing
    readonly property bool recording: state === RecordingState.Recording
    // Over the mode button, but never while the result is being made; the model's
    // start-up keeps the hover.
    readonly property bool modeButtonHover: modeHover.hovered
                                            && state !== RecordingState.Processing
                                            && state !== RecordingState.Printing
    property real cornerRadius: 16
    implicitHeight: 46

    RoundedBackground {
        anchors.fill: parent
        radius: root.cornerRadius
        roundTop: false
        opacity: 0.5
    }

    BorderLine {
        anchors.top: parent.top
        width: parent.width
        lineWidth: 1
        color: Qt.rgba(1, 1, 1, 0.25)
    }

    // Read by screen readers as the text it shows.
    component BarLabel: Text {
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        font.pixelSize: 14
        opacity: 0.75
        leftPadding: 6
        rightPadding: 2
        color: Theme.primary
        textFormat: Text.PlainText
    }
    component Separator: Item {
        width: 9
        height: 10
        Rectangle { anchors.centerIn: parent; width: 1; height: 10; color: Theme.separator }
    }

    Item {
        id: barRow
        x: 15
        width: parent.width - 30
        height: parent.height
        opacity: root.busy ? 0.5 : 1

        Row {
            id: left
            objectName: "leftHalf"
            anchors.verticalCenter: parent.verticalCenter
            spacing: 6
            // Loft Mode: the application the dictation goes to.
            Row {
                visible: root.controller ? root.controller.isLoftModeActive : false
                spacing: 6
                anchors.verticalCenter: parent.verticalCenter
                Image {
                    width: 24
                    height: 24
                    source: root.frontApp ? root.frontApp.activeAppIcon : ""
                    anchors.verticalCenter: parent.verticalCenter
                }
                Text {
                    objectName: "activeAppName"
                    anchors.verticalCenter: parent.verticalCenter
                    text: root.frontApp ? root.frontApp.activeAppName : ""
                    color: Theme.primary
                    font.pixelSize: Theme.bodySize
                }
            }
            Row {
                visible: !(root.controller && root.controller.isLoftModeActive)
                spacing: 6
                anchors.verticalCenter: parent.verticalCenter
                AssetImage {
                    anchors.verticalCenter: parent.verticalCenter
                    name: RecordingFormat.statusIcon(root.state)
                    size: 18
                }
                Row {
                    spacing: 4
                    anchors.verticalCenter: parent.verticalCenter
                    Text {
                        objectName: "statusText"
                        text: RecordingFormat.statusText(root.state)
                        color: Theme.primary
                        font.pixelSize: Theme.bodySize
                    }
                    // Only once the engine reported progress: a short recording's whisper
                    // run reports none until it ends, and a cloud service none at all.
                    Text {
                        objectName: "progressText"
                        visible: (root.state === RecordingState.Processing
                                  || root.state === RecordingState.Printing)
                                 && root.dictation !== null && root.dictation.activeTranscribeProgress > 0
                        width: 36
                        text: RecordingFormat.progressText(root.dictation ? root.dictation.activeTranscribeProgress : 0)
                        color: Theme.primary
                        font.pixelSize: Theme.bodySize
                    }
                }
            }
        }

        Row {
            id: right
            objectName: "rightHalf"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            spacing: 4

            // Mode button (outside the switcher, with two or more modes).
            Item {
                id: modeButton
                objectName: "modeButton"
                visible: !root.switcherShown && root.controller !== null && root.controller.modeCount >= 2
                anchors.verticalCenter: parent.verticalCenter
                width: modeRow.implicitWidth + 8
                height: modeRow.implicitHeight + 8
                Rectangle {
                    anchors.fill: parent
                    radius: 4
                    color: Theme.alpha(Theme.contrast, root.modeButtonHover ? 0.1 : 0)
                }
                Row {
                    id: modeRow
                    x: 4
                    y: 4
                    BarLabel { objectName: "modeName"; text: root.controller ? root.controller.plannedModeName : ""; anchors.verticalCenter: parent.verticalCenter }
                    KeyButton {
                        anchors.verticalCenter: parent.verticalCenter
                        label: root.keyboard ? root.keyboard.changeModeShortcutDescription : ""
                        TapHandler { onTapped: root.controller.showModeChange() }
                    }
                }
                HoverHandler { id: modeHover }
                TapHandler { onTapped: root.controller.showModeSwitchView = true }
            }
            Separator { visible: modeButton.visible; anchors.verticalCenter: parent.verticalCenter }

            // The switcher's keys.
            Row {
                visible: root.switcherShown
                anchors.verticalCenter: parent.verticalCenter
                BarLabel { text: "Navigate"; anchors.verticalCenter: parent.verticalCenter }
                KeyButton { label: "↑"; anchors.verticalCenter: parent.verticalCenter }
                Item { width: 2; height: 1 }
                KeyButton { label: "↓"; anchors.verticalCenter: parent.verticalCenter }
                Separator { anchors.verticalCenter: parent.verticalCenter }
                BarLabel { text: "Select Mode"; anchors.verticalCenter: parent.verticalCenter }
                KeyButton { label: "Enter"; anchors.verticalCenter: parent.verticalCenter }
                Separator { anchors.verticalCenter: parent.verticalCenter }
                BarLabel { text: "Back"; anchors.verticalCenter: parent.verticalCenter }
                KeyButton { label: root.keyboard ? root.keyboard.cancelShortcutDescription : ""; anchors.verticalCenter: parent.verticalCenter }
            }

            // Record / Stop and Close / Cancel.
            Item {
                id: toggleButton
                objectName: "toggleButton"
                visible: !root.switcherShown
                anchors.verticalCenter: parent.verticalCenter
                width: toggleRow.implicitWidth + 8
                height: toggleRow.implicitHeight + 8
                Rectangle { anchors.fill: parent; radius: 4; color: Theme.alpha(Theme.contrast, toggleHover.hovered ? 0.1 : 0) }
                Row {
                    id: toggleRow
                    x: 4
                    y: 4
                    BarLabel { objectName: "toggleLabel"; text: root.recording ? "Stop" : "Record"; anchors.verticalCenter: parent.verticalCenter }
                    KeyButton { label: root.keyboard ? root.keyboard.toggleShortcutDescription : ""; anchors.verticalCenter: parent.verticalCenter }
                }
                HoverHandler { id: toggleHover }
                TapHandler { onTapped: root.controller.toggle("Toggle recording button") }
            }
            Separator { visible: !root.switcherShown; anchors.verticalCenter: parent.verticalCenter }
            Item {
                objectName: "cancelButton"
                visible: !root.switcherShown
                anchors.verticalCenter: parent.verticalCenter
                width: cancelRow.implicitWidth + 8
                height: cancelRow.implicitHeight + 8
                Rectangle { anchors.fill: parent; radius: 6; color: Theme.alpha(Theme.contrast, cancelHover.hovered ? 0.1 : 0) }
                Row {
                    id: cancelRow
                    x: 4
                    y: 4
                    BarLabel { objectName: "cancelLabel"; text: root.recording ? "Cancel" : "Close"; anchors.verticalCenter: parent.verticalCenter }
                    KeyButton { label: root.keyboard ? root.keyboard.cancelShortcutDescription : ""; anchors.verticalCenter: parent.verticalCenter }
                }
                HoverHandler { id: cancelHover }
                TapHandler { onTapped: root.controller.cancel() }
            }
        }
    }

    // The front application: once when the bar comes on screen, then every second
    // while recording in the Loft Mode.
    Component.onCompleted: if (frontApp) frontApp.refresh()
    Timer {
        interval: 1000
        repeat: true
        running: root.visible
        onTriggered: {
            if (root.recording && root.controller.isLoftModeActive && root.frontApp)
                root.frontApp.refresh()
        }
    }
}
