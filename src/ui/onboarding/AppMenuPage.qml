import QtQuick
import Sayloft.Kit
import Sayloft.Onboarding

// Page 5: the tray icon, from which the settings are opened; opening them moves on.
Item {
    id: page
    required property OnboardingFlow flow
    objectName: "appMenuPage"
    implicitWidth: 454
    implicitHeight: 550

    AppMenuPageModel {
        onCompleted: page.flow.next()
    }

    Column {
        anchors.centerIn: parent
        spacing: 8
        OnboardingAppIcon {}
        OnboardingSpacer {}
        Column {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 8
            OnboardingHeading {
                title: "Well done, now let's open Settings"
                subtitle: "Click on the sayloft icon in the menu bar"
                subtitleBottomPadding: 8
            }
            Rectangle {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 275
                height: 200
                radius: 8
                clip: true
                color: "transparent"
                Image {
                    anchors.fill: parent
                    source: "image://asset/OnboardingAppMenu"
                    sourceSize: Qt.size(550, 400)
                    fillMode: Image.PreserveAspectFit
                    smooth: true
                }
            }
        }
        OnboardingSpacer {}
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 8
            PageBackButton { anchors.verticalCenter: parent.verticalCenter; onClicked: page.flow.back() }
            OnboardingButton {
                title: "Next"
                onTriggered: page.flow.next()
            }
        }
    }
}
