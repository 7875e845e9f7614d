import QtQuick
import QtQuick.Controls.Basic as Basic
import Sayloft.Kit
import Sayloft.Settings

// The settings window: the sidebar of tabs on the left, the selected tab's pane on the right.
Rectangle {
    id: root
    required property SettingsWindow model
    property var closeAction: null
    readonly property SettingsSidebar sidebar: model.sidebar
    implicitWidth: 750
    implicitHeight: 900
    color: Theme.windowBackground

    Basic.SplitView {
        anchors.fill: parent
        orientation: Qt.Horizontal
        handle: Rectangle { implicitWidth: 1; color: Theme.separator }

        Rectangle {
            id: sidebarColumn
            Basic.SplitView.preferredWidth: 198
            Basic.SplitView.minimumWidth: 170
            color: Theme.isDark ? "#252527" : "#e4e4e6"
            ListView {
                id: tabList
                objectName: "tabList"
                anchors.top: parent.top
                anchors.topMargin: 24
                anchors.bottom: bottomRow.top
                width: parent.width
                model: root.sidebar
                interactive: contentHeight > height
                focus: true
                keyNavigationEnabled: false
                currentIndex: root.sidebar.selectedRow
                Keys.onUpPressed: root.sidebar.activate(root.sidebar.nextTabRow(root.sidebar.selectedRow, -1))
                Keys.onDownPressed: root.sidebar.activate(root.sidebar.nextTabRow(root.sidebar.selectedRow, 1))
                delegate: Item {
                    id: row
                    required property int index
                    required property int kind
                    required property string tabId
                    required property string name
                    required property string icon
                    required property bool opensWindow
                    objectName: "sidebarRow_" + (kind === SettingsSidebar.Gap ? "gap" + index : (opensWindow ? "history" : tabId))
                    width: ListView.view.width
                    height: kind === SettingsSidebar.Gap ? 6 : 36
                    readonly property bool selected: kind === SettingsSidebar.TabRow && root.sidebar.selectedRow === index
                    Accessible.role: kind === SettingsSidebar.Gap ? Accessible.NoRole : Accessible.PageTab
                    Accessible.name: name
                    Accessible.selectable: kind === SettingsSidebar.TabRow
                    Accessible.selected: selected
                    Accessible.onPressAction: root.sidebar.activate(index)
                    Rectangle {
                        anchors.fill: parent
                        anchors.leftMargin: 4
                        anchors.rightMargin: 4
                        radius: 6
                        visible: row.selected
                        color: Theme.alpha(Theme.systemGray, 0.3)
                    }
                    SettingsLabel {
                        visible: row.kind !== SettingsSidebar.Gap
                        x: 8
                        anchors.verticalCenter: parent.verticalCenter
                        name: row.name
                        icon: row.icon
                        opensWindow: row.opensWindow
                    }
                    MouseArea {
                        anchors.fill: parent
                        enabled: row.kind !== SettingsSidebar.Gap
                        onClicked: {
                            tabList.forceActiveFocus()
                            root.sidebar.activate(row.index)
                        }
                    }
                }
            }
            Row {
                id: bottomRow
                anchors.bottom: parent.bottom
                x: 16
                width: parent.width - 32
                height: 48
                spacing: 4
                AssetImage { name: "Icon"; size: 20; anchors.verticalCenter: parent.verticalCenter }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "sayloft"
                    color: Theme.primary
                    font.pixelSize: Theme.bodySize
                }
            }
        }

        Item {
            id: detail
            Basic.SplitView.fillWidth: true
            Text {
                id: title
                objectName: "navigationTitle"
                x: 16
                y: 12
                text: root.sidebar.title
                textFormat: Text.PlainText
                Accessible.role: Accessible.Heading
                Accessible.name: text
                font.pixelSize: Theme.title3Size
                font.bold: true
                color: Theme.primary
            }
            Loader {
                id: pane
                objectName: "paneLoader"
                anchors.top: title.bottom
                anchors.topMargin: 8
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                // The Modes and AI Models panes come from their own modules by file.
                function show() {
                    const tab = root.sidebar.shownTabID
                    const own = { "replacements": replacementsPane, "vocabulary": vocabularyPane,
                                  "configuration": configurationPane, "audio": audioPane, "about": aboutPane }
                    if (own[tab] !== undefined) {
                        sourceComponent = own[tab]
                    } else if (tab === "models") {
                        if (root.model.modelsPaneSource.toString().length > 0)
                            setSource(root.model.modelsPaneSource, root.model.modelsPaneProperties)
                        else
                            sourceComponent = modelsPlaceholder
                    } else if (root.model.modesPaneSource.toString().length > 0) {
                        setSource(root.model.modesPaneSource, root.model.modesPaneProperties)
                    } else {
                        sourceComponent = modesPlaceholder
                    }
                }
                Component.onCompleted: show()
                Connections {
                    target: root.sidebar
                    function onSelectedTabIDChanged() { pane.show() }
                }
                // The window's selected tab and model list, handed both ways to the pane's
                // properties of the same names where it has them: the mode editor sends the
                // user to the AI Models pane, whose picker chooses the list.
                function handDown() {
                    if (item && ("selectedTabID" in item))
                        item.selectedTabID = root.sidebar.selectedTabID
                    if (item && ("showVoiceModels" in item))
                        item.showVoiceModels = root.sidebar.showVoiceModels
                }
                onLoaded: handDown()
                Connections {
                    target: root.sidebar
                    function onShowVoiceModelsChanged() { pane.handDown() }
                }
                Connections {
                    target: pane.item
                    ignoreUnknownSignals: true
                    function onShowVoiceModelsChanged() { root.sidebar.showVoiceModels = pane.item.showVoiceModels }
                    function onSelectedTabIDChanged() { root.sidebar.selectedTabID = pane.item.selectedTabID }
                }
            }
        }
    }

    Component { id: modesPlaceholder; PaneNote { objectName: "modesPane"; text: "Modes" } }
    Component {
        id: modelsPlaceholder
        PaneNote {
            objectName: "modelsPane"
            text: root.sidebar.showVoiceModels ? "Voice models" : "Language models"
        }
    }
    Component { id: replacementsPane; ReplacementsView { model: root.model.replacements } }
    Component { id: vocabularyPane; VocabularyView { model: root.model.vocabulary } }
    Component { id: configurationPane; ConfigurationView { model: root.model.configuration } }
    Component { id: audioPane; AudioView { model: root.model.audio } }
    Component { id: aboutPane; AboutView { model: root.model.about } }
}
