import QtQuick
import Sayloft.Kit
import Sayloft.Models

// The logo of the provider whose format a model speaks, fitted into 40 by 40 points.
Item {
    id: root
    required property string formatId
    readonly property string imageName: ModelCards.imageName(formatId)
    implicitWidth: 40
    implicitHeight: 40
    AssetImage {
        anchors.centerIn: parent
        name: root.imageName
        size: 40
    }
}
