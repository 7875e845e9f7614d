import QtQuick
import QtQuick.Window
import Sayloft.Kit
import Sayloft.Recording

// The recording window's root view: one face chosen by the controller, the live-text
// section while a live transcription records, and the bottom bar unless minimised.
// The window takes the size this view asks for.
Item {
    id: root
    required property RecordingViewController controller
    property var closeAction: null
    readonly property WhisperState dictation: controller.dictation
    readonly property RecordingWindowState appState: controller.applicationState
    readonly property bool minimized: appState.isMinimized
    readonly property int face: controller.viewState
    readonly property real cornerRadius: minimized ? 24 : 16
    readonly property bool showsBottomBar: !minimized
    readonly property bool showsLiveText: face === RecordingTypes.RecordingViewState.Realtime
    // Content that holds an HTML view exists only while the window is on screen: closing
    // the window releases the view and the web engine's page with it.
    readonly property bool onScreen: Window.window !== null && Window.window.visible

    width: minimized ? 200 : 600
    height: column.implicitHeight

    Component.onCompleted: controller.appeared()

    // The window's material.
    Rectangle {
        anchors.fill: parent
        radius: root.cornerRadius
        color: Theme.alpha(Theme.windowBackground, 0.9)
    }
    DragHandler {
        target: null
        onActiveChanged: if (active && root.Window.window) root.Window.window.startSystemMove()
    }

    Column {
        id: column
        x: 1
        width: root.width - 2
        spacing: 0

        // --- modeSwitch
        Item {
            id: modeSwitchFace
            objectName: "modeSwitchFace"
            visible: root.face === RecordingTypes.RecordingViewState.ModeSwitch
            width: column.width
            height: visible ? RecordingFormat.modeSwitchHeight(root.controller.modeCount) : 0
            RoundedBackground { anchors.fill: parent; radius: root.cornerRadius; roundBottom: !root.showsBottomBar }
            // The switcher insets its rows itself.
            ModeSwitchView {
                anchors.fill: parent
                visible: modeSwitchFace.visible
                modes: root.controller.modeList
                activeModeKey: root.controller.modes ? root.controller.modes.activeModeKey : ""
                isMinimized: root.minimized
                keyboard: root.controller.keyboard
                onSelect: (key) => root.controller.handleModeSelection(key)
                onClose: root.controller.closeModeSwitcher()
            }
        }

        // --- cancel
        Item {
            id: cancelFace
            objectName: "cancelFace"
            visible: root.face === RecordingTypes.RecordingViewState.Cancel
            width: column.width
            height: visible ? Math.max(50, cancelColumn.implicitHeight + 24) : 0
            RoundedBackground { anchors.fill: parent; radius: root.cornerRadius; roundBottom: !root.showsBottomBar }
            Column {
                id: cancelColumn
                anchors.centerIn: parent
                spacing: 8
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "Cancel Recording?"
                    font.bold: true
                    font.pixelSize: Theme.bodySize
                    color: Theme.primary
                }
                Row {
                    anchors.horizontalCenter: parent.horizontalCenter
                    spacing: 12
                    SecondaryButtonStyle {
                        objectName: "noButton"
                        onClicked: root.controller.answerNo()
                        Text { text: "No"; color: Theme.primary; font.pixelSize: Theme.bodySize; anchors.verticalCenter: parent.verticalCenter }
                        KeyButton { label: "Esc"; plateColor: "black"; anchors.verticalCenter: parent.verticalCenter }
                    }
                    PrimaryButtonStyle {
                        objectName: "yesButton"
                        color: Qt.rgba(0.95, 0.3, 0.3, 1)
                        textColor: "white"
                        textSize: 14
                        onClicked: root.controller.answerYes()
                        Text { text: "Yes"; color: "white"; font.pixelSize: 14; anchors.verticalCenter: parent.verticalCenter }
                        KeyButton {
                            objectName: "yesKeyCap"
                            label: root.minimized ? "⏎" : "Enter"
                            plateColor: "black"
                            textColor: "white"
                            anchors.verticalCenter: parent.verticalCenter
                        }
                    }
                }
            }
        }

        // --- wave and realtime
        Item {
            id: waveFace
            objectName: "waveFace"
            visible: root.face === RecordingTypes.RecordingViewState.Wave || root.face === RecordingTypes.RecordingViewState.Realtime
            width: column.width
            height: visible ? wave.implicitHeight : 0
            WaveView {
                id: wave
                anchors.fill: parent
                visible: waveFace.visible
                dictation: root.dictation
                recorder: root.controller.recorder
                applicationState: root.appState
                waveHeight: 50
                waveCount: root.minimized ? 40 : 100
                cornerRadius: root.cornerRadius
                roundBottom: !root.showsBottomBar && !root.showsLiveText
            }
            ControlsOverlayView {
                anchors.fill: parent
                isMinimized: root.minimized
                controller: root.controller
                applicationState: root.appState
                dictation: root.dictation
                clipboardEnabled: true
            }
        }

        // --- ready
        Item {
            id: readyFace
            objectName: "readyFace"
            visible: root.face === RecordingTypes.RecordingViewState.Ready
            width: column.width
            height: visible ? 80 : 0
            RoundedBackground { anchors.fill: parent; radius: root.cornerRadius; roundBottom: !root.showsBottomBar }
            Row {
                anchors.centerIn: parent
                spacing: 8
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Start Recording"
                    font.pixelSize: Theme.title3Size
                    opacity: 0.85
                    color: Theme.primary
                }
                KeyButton {
                    anchors.verticalCenter: parent.verticalCenter
                    label: root.controller.keyboard ? root.controller.keyboard.toggleShortcutDescription : ""
                }
                Item { width: 8; height: 1; visible: !root.minimized }
                Text {
                    objectName: "openSettingsHint"
                    visible: !root.minimized
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Open Settings"
                    font.pixelSize: Theme.title3Size
                    opacity: 0.85
                    color: Theme.primary
                }
                KeyButton {
                    visible: !root.minimized
                    anchors.verticalCenter: parent.verticalCenter
                    label: "Ctrl ,"
                }
            }
        }

        // --- print
        Item {
            id: printFace
            objectName: "printFace"
            visible: root.face === RecordingTypes.RecordingViewState.Print
            width: column.width
            height: visible ? result.implicitHeight : 0
            RoundedBackground { anchors.fill: parent; radius: root.cornerRadius; roundBottom: !root.showsBottomBar }
            Loader {
                id: resultLoader
                active: printFace.visible && root.onScreen
                width: parent.width
                height: parent.height
                sourceComponent: ResultArea { controller: root.controller }
            }
            readonly property var result: resultLoader.item ? resultLoader.item : { "implicitHeight": 80 }
            ControlsOverlayView {
                anchors.top: parent.top
                width: parent.width
                height: 48
                isMinimized: root.minimized
                controller: root.controller
                applicationState: root.appState
                dictation: root.dictation
                clipboardEnabled: false
            }
        }

        // --- live text (realtime face only)
        Loader {
            objectName: "liveTextSection"
            active: root.showsLiveText && root.onScreen
            visible: active
            width: column.width
            height: item ? item.implicitHeight : 0
            sourceComponent: LiveTextSection { controller: root.controller }
        }

        BottomBarView {
            objectName: "bottomBar"
            visible: root.showsBottomBar
            width: column.width
            height: visible ? implicitHeight : 0
            controller: root.controller
            cornerRadius: root.cornerRadius
        }
    }

    // The outline: white at 0.25 in the dark appearance, none in the light one.
    Rectangle {
        anchors.fill: parent
        radius: root.cornerRadius
        color: "transparent"
        border.width: Theme.isDark ? 2 : 0
        border.color: Qt.rgba(1, 1, 1, 0.25)
    }
}
