import QtQuick
import QtQuick.Controls.Basic as Basic

// One row of a settings group: its label (with the "atom" symbol after it when the
// setting is experimental), a flexible space, the control given as the row's children,
// and a question-mark button explaining the setting when infoText is set. A row with a
// detail shows it in small text under the label.
Item {
    id: root
    property string label
    property string infoText
    property string detail
    property color detailColor: Theme.secondary
    property bool experimental: false
    default property alias control: controlBox.data
    width: parent ? parent.width : implicitWidth
    implicitWidth: labelColumn.implicitWidth + controlBox.implicitWidth + info.width + 24
    implicitHeight: Math.max(labelColumn.implicitHeight, controlBox.implicitHeight, 22)

    Column {
        id: labelColumn
        anchors.left: parent.left
        anchors.verticalCenter: parent.verticalCenter
        width: root.width - controlBox.width - info.width - 16
        spacing: 2
        Row {
            spacing: 6
            Text {
                objectName: "rowLabel"
                width: Math.min(implicitWidth, labelColumn.width - (root.experimental ? 20 : 0))
                elide: Text.ElideMiddle
                text: root.label
                textFormat: Text.PlainText
                color: root.enabled ? Theme.primary : Theme.secondary
                font.pixelSize: Theme.bodySize
                anchors.verticalCenter: parent.verticalCenter
            }
            SymbolImage {
                objectName: "experimentalSymbol"
                visible: root.experimental
                name: "atom"
                color: Theme.systemGray
                size: 14
                anchors.verticalCenter: parent.verticalCenter
                HoverHandler { id: atomHover }
                Basic.ToolTip.visible: atomHover.hovered
                Basic.ToolTip.text: qsTr("Experimental Feature")
            }
        }
        Text {
            objectName: "rowDetail"
            visible: root.detail.length > 0
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            width: parent.width
            text: root.detail
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: root.detailColor
            font.pixelSize: 11
        }
    }
    Item {
        id: controlBox
        anchors.right: info.left
        anchors.rightMargin: info.visible ? 8 : 0
        anchors.verticalCenter: parent.verticalCenter
        implicitWidth: childrenRect.width
        implicitHeight: childrenRect.height
        width: implicitWidth
        height: implicitHeight
    }
    InfoButtonView {
        id: info
        objectName: "rowInfo"
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        visible: root.infoText.length > 0
        width: visible ? 16 : 0
        infoText: root.infoText
    }
}
