import QtQuick

// The "Saved" badge. The owner sets showSavedIndicator after a save; 3 s after the
// change that started the timer the badge sets it back to false itself. A change while
// the timer runs does not restart it.
Rectangle {
    id: root
    property bool showSavedIndicator: false
    property int hideDelay: 3000
    implicitWidth: row.implicitWidth + 2 + 8
    implicitHeight: row.implicitHeight + 4
    radius: 20
    color: Theme.quinary
    opacity: showSavedIndicator ? 1 : 0
    Behavior on opacity { NumberAnimation { duration: 250; easing.type: Easing.InOutQuad } }
    property bool timerPending: false
    onShowSavedIndicatorChanged: {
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
            root.showSavedIndicator = false
            root.timerPending = false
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
