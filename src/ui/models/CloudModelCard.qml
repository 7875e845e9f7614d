import QtQuick
import Sayloft.Kit
import Sayloft.Models

// A catalogue model served by a cloud service: no action, a "Cloud" badge.
ModelCardFrame {
    id: root
    required property string formatName
    secondLine: formatName
    showRatings: true
    Column {
        width: 40
        SymbolImage {
            anchors.horizontalCenter: parent.horizontalCenter
            name: "cloud.circle"
            size: 22
            color: Theme.alpha(Theme.primary, 0.7)
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            topPadding: 1
            text: "Cloud"
            font.pixelSize: 10
            color: Theme.alpha(Theme.primary, 0.7)
        }
    }
}
