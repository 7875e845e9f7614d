import QtQuick
import Sayloft.Kit
import Sayloft.Onboarding

// Page 0: why the program needs accessibility, and the request to switch it on.
Item {
    id: page
    required property OnboardingFlow flow
    readonly property AccessibilityPageModel model: pageModel
    objectName: "accessibilityPage"
    implicitWidth: 454
    implicitHeight: 650

    AccessibilityPageModel {
        id: pageModel
        onCompleted: page.flow.next()
    }

    Column {
        anchors.centerIn: parent
        spacing: 20
        OnboardingAppIcon {}
        OnboardingSpacer {}
        Column {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 8
            OnboardingHeading {
                title: "Enable accessibility for automatic paste"
                subtitle: "This allows sayloft to paste results anywhere"
            }
            Text {
                objectName: "learnMore"
                anchors.horizontalCenter: parent.horizontalCenter
                text: "Learn more"
                font.pixelSize: Theme.bodySize
                font.weight: Font.Medium
                color: Theme.alpha(Theme.systemBlue, 0.85)
                TapHandler { onTapped: pageModel.learnMore() }
                HoverHandler { cursorShape: Qt.PointingHandCursor }
            }
        }
        Image {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 450
            height: 200
            objectName: "accessibilityPicture"
            source: "image://asset/OnboardingAccessibility"
            sourceSize: Qt.size(900, 400)
            fillMode: Image.PreserveAspectFit
            smooth: true
        }
        OnboardingSpacer {}
        OnboardingButton {
            anchors.horizontalCenter: parent.horizontalCenter
            title: pageModel.buttonTitle
            shortcutEnabled: !pageModel.showAlert
            onTriggered: pageModel.pressMainButton()
        }
    }

    AlertDialog {
        objectName: "accessibilityAlert"
        title: "Accessibility has not been Enabled"
        message: "You can continue without them, but until Accessibility is enabled, sayloft will not be able to paste results automatically"
        acceptText: "Continue"
        rejectText: "Cancel"
        visible: pageModel.showAlert
        onAccepted: pageModel.alertContinue()
        onRejected: pageModel.alertCancel()
    }
}
