import QtQuick
import QtQuick.Layouts
import Sayloft.Kit
import Sayloft.Modes

// One settings row: the label (or a label column given as `labelContent`), a flexible
// space, the control and an optional help button.
RowLayout {
    id: root
    property string label
    property string help
    property alias labelContent: labelHolder.data
    default property alias control: controlHolder.data
    width: parent ? parent.width : implicitWidth
    spacing: 8
    Item {
        id: labelHolder
        Layout.fillWidth: true
        implicitHeight: {
            let h = labelText.visible ? labelText.implicitHeight : 0
            for (let i = 0; i < children.length; ++i)
                if (children[i] !== labelText)
                    h = Math.max(h, children[i].implicitHeight)
            return h
        }
        Text {
            id: labelText
            visible: root.label.length > 0
            anchors.verticalCenter: parent.verticalCenter
            text: root.label
            color: Theme.primary
            font.pixelSize: Theme.bodySize
            textFormat: Text.PlainText
        }
    }
    Item {
        id: controlHolder
        implicitWidth: childrenRect.width
        implicitHeight: childrenRect.height
    }
    InfoButtonView {
        visible: root.help.length > 0
        infoText: root.help
    }
}
