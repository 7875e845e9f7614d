import QtQuick
import QtQuick.Window
import Sayloft.Kit
import Sayloft.Recording

// The level wave: thin bars over the window's gradient, waveHeight + 30 high.
Item {
    id: root
    property WhisperState dictation
    property LevelMeter recorder
    property RecordingWindowState applicationState
    property bool transparentBackground: false
    property int waveHeight: 50
    property int waveCount: 100
    property real cornerRadius: 16
    property bool roundBottom: false
    readonly property alias model: wave
    implicitHeight: waveHeight + 30

    WaveModel {
        id: wave
        state: root.dictation ? root.dictation.currentState : RecordingState.Ready
        levels: root.recorder ? root.recorder.reducedSamples : []
        progress: root.dictation ? root.dictation.activeTranscribeProgress : 0
        isMinimized: root.applicationState ? root.applicationState.isMinimized : false
        waveCount: root.waveCount
        waveHeight: root.waveHeight
        shown: root.visible && root.Window.window !== null && root.Window.window.visible
    }

    RoundedBackground {
        anchors.fill: parent
        radius: root.cornerRadius
        roundBottom: root.roundBottom
        transparent: root.transparentBackground
    }

    WaveBars {
        objectName: "bars"
        anchors.fill: parent
        model: wave
        color: Theme.contrast
    }
}
