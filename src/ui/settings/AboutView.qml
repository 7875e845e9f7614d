import QtQuick
import Sayloft.Kit
import Sayloft.Settings

// The About pane: the icon, the running version and the makers' rows.
SettingsScrollView {
    id: root
    required property AboutPane model

    Item {
        width: parent.width
        height: 64
        AssetImage { objectName: "aboutIcon"; anchors.centerIn: parent; name: "ApplicationIcon"; size: 64 }
    }
    SettingsGroup {
        title: ""
        AboutRow { objectName: "versionRow"; label: "Version"; value: root.model.versionText }
        SettingsDivider {}
        AboutRow { label: "Company"; value: root.model.companyName }
        SettingsDivider {}
        AboutRow { label: "Website"; value: root.model.websiteText; url: root.model.websiteURL; pane: root.model }
        SettingsDivider {}
        AboutRow { label: "Discord"; value: "Join now"; url: root.model.communityURL; pane: root.model }
        SettingsDivider {}
        AboutRow { label: "Twitter / X"; value: root.model.socialHandle; url: root.model.socialURL; pane: root.model }
        SettingsDivider {}
        AboutRow { label: "Roadmap"; value: "Roadmap & Feature Requests"; url: root.model.roadmapURL; pane: root.model }
    }
}
