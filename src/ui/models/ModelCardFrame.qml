import QtQuick
import QtQuick.Layouts
import Sayloft.Kit
import Sayloft.Models

// The frame every model card shares: logo and name on the leading side, the ratings
// when asked, and an action column 40 wide on the trailing side, on the card background.
Item {
    id: root
    required property string formatId
    required property string name
    property string secondLine
    property string secondLineInfo
    property bool showSecondLineInfo: false
    property bool showRatings: false
    property int speed: 0
    property int accuracy: 0
    default property alias actionContent: actionColumn.data

    implicitWidth: 550
    // A screen reader reads the card by its name and second line.
    Accessible.role: Accessible.ListItem
    Accessible.name: root.secondLine.length > 0 ? root.name + ", " + root.secondLine : root.name

    component RatingRow: Row {
        id: ratingRow
        required property string label
        required property int value
        anchors.right: parent ? parent.right : undefined
        spacing: 4
        Text {
            text: ratingRow.label
            font.pixelSize: 11
            color: Theme.alpha(Theme.primary, 0.6)
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            width: Math.max(14, implicitWidth)
            horizontalAlignment: Text.AlignRight
            text: String(ratingRow.value)
            font.pixelSize: 11
            font.bold: true
            color: Theme.primary
            anchors.verticalCenter: parent.verticalCenter
        }
        FillingRectanglesView {
            value: ratingRow.value
            anchors.verticalCenter: parent.verticalCenter
        }
    }
    implicitHeight: row.implicitHeight + 16

    Rectangle {
        anchors.fill: parent
        radius: 6
        color: Theme.alpha(Theme.systemGray, 0.05)
        border.color: Theme.alpha(Theme.systemGray, 0.25)
        border.width: 1
    }
    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        anchors.topMargin: 8
        anchors.bottomMargin: 8
        spacing: 8
        ModelImageView {
            formatId: root.formatId
            Layout.preferredWidth: 40
            Layout.preferredHeight: 40
        }
        Column {
            Layout.alignment: Qt.AlignVCenter
            spacing: 2
            Text {
                objectName: "cardName"
                text: root.name
                font.pixelSize: 14
                font.weight: Font.DemiBold
                color: Theme.primary
            }
            Row {
                visible: root.secondLine.length > 0
                spacing: 4
                Text {
                    objectName: "secondLine"
                    text: root.secondLine
                    font.pixelSize: 12
                    color: Theme.primary
                    anchors.verticalCenter: parent.verticalCenter
                }
                InfoButtonView {
                    visible: root.showSecondLineInfo
                    infoText: root.secondLineInfo
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
        }
        Item { Layout.fillWidth: true }
        Column {
            visible: root.showRatings
            Layout.alignment: Qt.AlignVCenter
            Layout.rightMargin: 8
            spacing: 4
            RatingRow { label: "Speed"; value: root.speed }
            RatingRow { label: "Accuracy"; value: root.accuracy }
        }
        Column {
            id: actionColumn
            Layout.preferredWidth: 40
            Layout.alignment: Qt.AlignVCenter
            topPadding: 4
        }
    }
}
