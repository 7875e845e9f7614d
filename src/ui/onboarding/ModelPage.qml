import QtQuick
import Sayloft.Kit
import Sayloft.Models
import Sayloft.Onboarding

// Page 2: the recommended voice model, its card, its download and the choice of it.
Item {
    id: page
    required property OnboardingFlow flow
    property ModeManager modeManager
    property ModelManager modelManager
    readonly property ModelPageModel model: pageModel
    objectName: "modelPage"
    implicitWidth: 454
    implicitHeight: 450

    ModelPageModel {
        id: pageModel
        modeManager: page.modeManager
        modelManager: page.modelManager
        onCompleted: page.flow.next()
    }
    Component.onCompleted: pageModel.appear()

    Column {
        anchors.centerIn: parent
        spacing: 20
        OnboardingAppIcon {}
        OnboardingSpacer {}
        OnboardingHeading {
            title: pageModel.title
            subtitle: "Based on your language selection and your computer "
        }
        Loader {
            objectName: "modelCardLoader"
            anchors.horizontalCenter: parent.horizontalCenter
            active: page.modelManager !== null
            width: 440
            sourceComponent: ModelCard {
                objectName: "modelCard"
                width: 440
                modelId: pageModel.modelId
                name: pageModel.modelName
                formatId: pageModel.formatId
                speed: pageModel.speed
                accuracy: pageModel.accuracy
                size: pageModel.size
                isEnglishOnly: pageModel.isEnglishOnly
                downloadProgress: pageModel.downloadProgress
                modelManager: page.modelManager
            }
        }
        OnboardingSpacer {}
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 8
            PageBackButton { anchors.verticalCenter: parent.verticalCenter; onClicked: page.flow.back() }
            OnboardingButton {
                title: pageModel.buttonTitle
                isDisabled: pageModel.buttonDisabled
                onTriggered: pageModel.pressMainButton()
            }
        }
    }
}
