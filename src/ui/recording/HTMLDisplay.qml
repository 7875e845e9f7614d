import QtQuick
import Sayloft.Kit
import Sayloft.Recording

// An HTML view whose height follows its measured content (plus 40), up to 600 (200
// minimised), with 20 points above it.
Item {
    id: root
    property var controller
    property string html
    readonly property bool minimized: controller ? controller.applicationState.isMinimized : false
    readonly property alias view: htmlView
    implicitHeight: 20 + RecordingFormat.htmlDisplayHeight(controller ? controller.htmlViewHeight : 0, minimized)
    HTMLView {
        id: htmlView
        y: 20
        width: root.width
        height: root.height - 20
        body: root.html
        onHeightMeasured: (h) => { if (root.controller) root.controller.htmlViewHeight = h }
    }
}
