import QtQuick
import Sayloft.Kit
import Sayloft.Recording

// Laid over the wave: the minimised window's status dot, the minimise button (seen
// while the pointer is over the overlay) and the context-text badge.
Item {
    id: root
    property bool isMinimized: false
    // The active mode's context flags.
    required property RecordingViewController controller
    property RecordingWindowState applicationState
    property WhisperState dictation
    property bool clipboardEnabled: true
    readonly property bool isHovered: hover.hovered
    readonly property bool showsBadge: !isMinimized && controller !== null
                                       && (controller.plannedContextFromClipboard || controller.plannedContextFromSelection)
                                       && applicationState
                                       && (applicationState.activeClipboardContent.length > 0
                                           || applicationState.activeSelectionContent.length > 0)
    HoverHandler { id: hover }

    Item {
        id: topRow
        x: 16
        width: root.width - 32
        height: 32
        Rectangle {
            objectName: "statusDot"
            visible: root.isMinimized
            width: 6
            height: 6
            radius: 3
            anchors.verticalCenter: minimize.verticalCenter
            color: RecordingFormat.dotColor(root.dictation ? root.dictation.currentState : RecordingState.Ready)
        }
        MinimizeRecordingWindowView {
            id: minimize
            objectName: "minimizeButton"
            anchors.right: parent.right
            y: 16
            isMinimized: root.isMinimized
            opacity: root.isHovered ? 1 : 0
        }
    }

    ClipboardTextIndicatorView {
        objectName: "clipboardBadge"
        visible: root.clipboardEnabled && root.showsBadge
        anchors.left: parent.left
        anchors.bottom: parent.bottom
    }
}
