import QtQuick
import Sayloft.Kit
import Sayloft.Onboarding

// Page 6: the end of the onboarding, with the two ways to reach the makers.
Item {
    id: page
    required property OnboardingFlow flow
    objectName: "completionPage"
    implicitWidth: 454
    implicitHeight: 550

    CompletionPageModel { id: pageModel }

    Column {
        anchors.centerIn: parent
        spacing: 8
        OnboardingAppIcon {}
        OnboardingSpacer {}
        OnboardingHeading {
            title: "You have completed onboarding!"
            subtitle: "If you run into issues, contact us by Email or Discord"
            subtitleBottomPadding: 12
        }
        Column {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 20
            ContactButton {
                objectName: "discordButton"
                title: "Discord"
                titlePadding: 8
                onClicked: pageModel.openCommunity()
                AssetImage {
                    name: "DiscordLogo"
                    width: 30
                    height: 22.5
                }
            }
            ContactButton {
                objectName: "emailButton"
                title: "Email"
                titlePadding: 12
                onClicked: pageModel.openEmail()
                SymbolImage {
                    name: "tray.fill"
                    color: Theme.systemBlue
                    width: 26
                    height: 20
                }
            }
        }
        OnboardingSpacer {}
        OnboardingButton {
            anchors.horizontalCenter: parent.horizontalCenter
            title: "Complete"
            onTriggered: page.flow.finish()
        }
    }
}
