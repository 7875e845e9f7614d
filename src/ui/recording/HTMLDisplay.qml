import QtQuick
import Sayloft.Kit
import Sayloft.Recording

// An HTML view whose height follows its measured content (plus 40), up to 600 (200
// minimised), with 20 points above it. The view (and the web engine behind it) is loaded
// by its file only while this display exists, so a window that never shows a result
// never starts the web engine.
Item {
    id: root
    required property RecordingViewController controller
    property string html
    readonly property bool minimized: controller ? controller.applicationState.isMinimized : false
    readonly property var view: loader.item
    implicitHeight: 20 + RecordingFormat.htmlDisplayHeight(controller ? controller.htmlViewHeight : 0, minimized)
    Loader {
        id: loader
        objectName: "htmlViewLoader"
        y: 20
        width: root.width
        height: root.height - 20
        source: "qrc:/Sayloft/Kit/HTMLView.qml"
        onLoaded: item.body = Qt.binding(() => root.html)
    }
    Connections {
        target: loader.item
        function onHeightMeasured(h) { if (root.controller) root.controller.htmlViewHeight = h }
    }
}
