import QtQuick
import QtQuick.Controls.Basic as Basic
import QtQuick.Layouts
import Sayloft.Kit
import Sayloft.Modes

// The applications and websites that switch to the mode: add controls and one chip per
// entry (removing a chip removes that text from both lists).
Column {
    id: root
    required property ModeEditViewModel viewModel
    readonly property ModeEditViewModel vm: viewModel
    // "none", "app" or "site".
    property string displayState: "none"
    spacing: 8

    RowLayout {
        width: parent.width
        spacing: 8
        Text { text: "Activate when using"; color: Theme.primary; font.pixelSize: Theme.bodySize }
        Item { Layout.fillWidth: true }
        Row {
            visible: root.displayState === "none"
            spacing: 8
            SecondaryButtonStyle { objectName: "addAppsButton"; text: "Add Apps"; onClicked: root.displayState = "app" }
            SecondaryButtonStyle { objectName: "addSitesButton"; text: "Add Sites"; onClicked: root.displayState = "site" }
        }
        Basic.ComboBox {
            id: appPicker
            objectName: "appPicker"
            // The opened list's rows go with the list: deleted later, after it, they crash.
            Component.onDestruction: if (popup && popup.contentItem) popup.contentItem.model = null
            visible: root.displayState === "app"
            implicitWidth: 200
            model: root.vm.applications
            textRole: "name"
            valueRole: "id"
            // Nothing is pre-selected: only the user's choice is added.
            currentIndex: -1
            displayText: count > 0 ? "Choose an application" : "No applications found"
            enabled: count > 0
            onVisibleChanged: if (visible) { root.vm.loadApplications(); currentIndex = -1 }
            onActivated: (index) => {
                root.vm.addApp(root.vm.applications.idAt(index))
                currentIndex = -1
            }
        }
        PrimaryTextFieldStyle {
            id: siteField
            objectName: "siteField"
            visible: root.displayState === "site"
            implicitWidth: 200
            padding: 6
            onAccepted: {
                if (root.vm.addSite(text))
                    text = ""
            }
        }
        SecondaryButtonStyle {
            objectName: "activationBackButton"
            visible: root.displayState !== "none"
            text: "Back"
            onClicked: root.displayState = "none"
        }
        InfoButtonView {
            infoText: "If one of the selected applications are focused when starting a recording, sayloft will automatically change to this mode."
        }
    }

    Text {
        objectName: "activationMessage"
        visible: root.displayState === "site" && root.vm.activationMessage.length > 0
        text: root.vm.activationMessage
        color: "#ff3b30"
        font.pixelSize: 11
    }

    Flow {
        objectName: "chips"
        visible: root.vm.activationApps.length + root.vm.activationSites.length > 0
        width: parent.width
        spacing: 8
        Repeater {
            model: root.vm.activationApps.concat(root.vm.activationSites)
            delegate: Rectangle {
                id: chip
                required property string modelData
                objectName: "chip_" + modelData
                implicitWidth: chipRow.implicitWidth + 16
                implicitHeight: chipRow.implicitHeight + 8
                radius: 8
                color: Theme.alpha(Theme.windowBackground, 0.2)
                border.width: 1
                border.color: Theme.alpha(Theme.primary, 0.5)
                Row {
                    id: chipRow
                    anchors.centerIn: parent
                    spacing: 4
                    Text { text: chip.modelData; font.weight: Font.Medium; color: Theme.primary; font.pixelSize: Theme.bodySize }
                    SymbolImage {
                        objectName: "removeChip"
                        name: "xmark.circle.fill"
                        size: 12
                        opacity: 0.5
                        anchors.verticalCenter: parent.verticalCenter
                        TapHandler { onTapped: root.vm.removeEntry(chip.modelData) }
                    }
                }
            }
        }
    }
}
