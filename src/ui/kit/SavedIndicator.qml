import QtQuick

// The "Saved" badge. The owner sets showSavedIndicator after a save (usually bound);
// 3 s after the change that started the timer the badge hides and emits dismissed(), on
// which the owner sets its flag back to false. The badge never writes the flag, so a
// bound flag shows the badge again on the next save. A change while the timer runs does
// not restart it.
Rectangle {
    id: root
    property bool showSavedIndicator: false
    property int hideDelay: 3000
    // Whether the badge is showing now.
    readonly property bool shown: showSavedIndicator && !expired
    property bool expired: false
    signal dismissed()
    implicitWidth: row.implicitWidth + 2 + 8
    implicitHeight: row.implicitHeight + 4
    radius: 20
    color: Theme.quinary
    opacity: shown ? 1 : 0
    Behavior on opacity { NumberAnimation { duration: 250; easing.type: Easing.InOutQuad } }
    property bool timerPending: false
    onShowSavedIndicatorChanged: {
        if (showSavedIndicator)
            expired = false
        if (timerPending)
            return
        timerPending = true
        timer.start()
    }
    Timer {
        id: timer
        interval: root.hideDelay
        repeat: false
        onTriggered: {
            const wasShown = root.shown
            root.expired = true
            root.timerPending = false
            if (wasShown)
                root.dismissed()
        }
    }
    Row {
        id: row
        x: 2
        y: 2
        spacing: 4
        SymbolImage {
            anchors.verticalCenter: parent.verticalCenter
            name: "checkmark.circle.fill"
            color: Theme.secondary
            size: 14
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            bottomPadding: 1
            text: qsTr("Saved")
            color: Theme.primary
            font.pixelSize: Theme.bodySize
        }
    }
}
