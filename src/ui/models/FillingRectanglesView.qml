import QtQuick
import Sayloft.Kit
import Sayloft.Models

// A rating from 0 to 10 as a bar filling from the leading edge: 3 points per point.
Item {
    id: root
    required property int value
    implicitWidth: 30
    implicitHeight: 12
    Rectangle {
        objectName: "ratingTrack"
        width: 30
        height: 12
        radius: 3
        color: Theme.alpha(Theme.contrast, 0.2)
    }
    Rectangle {
        objectName: "ratingFill"
        x: 1
        y: 1
        width: ModelCards.ratingFillWidth(root.value)
        height: 10
        radius: 2
        visible: width > 0
        color: Theme.alpha(Theme.contrast, 0.7)
    }
}
