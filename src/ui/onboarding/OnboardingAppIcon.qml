import QtQuick
import Sayloft.Kit

// The application icon that opens every onboarding page.
Item {
    implicitWidth: 128
    implicitHeight: 128
    anchors.horizontalCenter: parent ? parent.horizontalCenter : undefined
    SoftShadow {
        x: 16
        y: 16
        width: 96
        height: 96
        cornerRadius: 24
        blur: 20
        offsetY: 16
        shadowOpacity: 0.2
    }
    SoftShadow {
        x: 16
        y: 16
        width: 96
        height: 96
        cornerRadius: 24
        blur: 10
        offsetY: 10
        shadowOpacity: 0.2
    }
    Image {
        anchors.fill: parent
        source: "image://asset/OnboardingAppIcon"
        sourceSize: Qt.size(256, 256)
        smooth: true
    }
}
