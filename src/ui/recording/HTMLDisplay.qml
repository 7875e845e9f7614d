import QtQuick
import Sayloft.Kit
import Sayloft.Recording

// An HTML view whose height follows its measured content (plus 40), up to 600 (200
// minimised), with 20 points above it. The view is loaded only while this display exists,
// so a window that never shows a result never starts the helper process of its page; a
// helper kept from an earlier display (HTMLViewHelpers) serves it without a new start. The page sits in a window of its own over the face: it paints the face's
// background (RoundedBackground) itself and leaves holes where the controls overlay
// (ControlsOverlayView) reaches below the 20 points.
Item {
    id: root
    required property RecordingViewController controller
    property string html
    // The height of the face this display fills from its top.
    property real backdropHeight: height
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
        onLoaded: {
            item.body = Qt.binding(() => root.html)
            item.backdropTop = Qt.binding(() => Theme.isDark ? Qt.rgba(0.1, 0.1, 0.1, 1) : Qt.rgba(0.95, 0.95, 0.95, 1))
            item.backdropBottom = Qt.binding(() => Theme.isDark ? "black" : "white")
            item.backdropRect = Qt.binding(() => Qt.rect(0, -loader.y, root.width, root.backdropHeight))
            item.backdropRadius = Qt.binding(() => root.minimized ? 24 : 16)
            item.backdropRoundBottom = Qt.binding(() => root.minimized)
            // The minimise button (16 square, 16 from the top and the right), the
            // minimised window's status dot (6 square, 16 from the left, centred on it) and,
            // in the dark look, the window's 2-point outline where it reaches under the view:
            // its sides (the view starts 1 point in), its rounded corners and, minimised,
            // the bottom edge.
            item.holes = Qt.binding(() => {
                const top = loader.y
                const w = root.width
                const h = loader.height
                const list = [Qt.rect(w - 32, 0, 16, 32 - top)]
                if (root.minimized)
                    list.push(Qt.rect(16, 0, 6, 27 - top))
                if (Theme.isDark) {
                    const r = root.minimized ? 24 : 16
                    list.push(Qt.rect(0, 0, 1, h), Qt.rect(w - 1, 0, 1, h))
                    if (r > top)
                        list.push(Qt.rect(0, 0, r, r - top), Qt.rect(w - r, 0, r, r - top))
                    if (root.minimized)
                        list.push(Qt.rect(0, h - 2, w, 2), Qt.rect(0, h - r, r, r), Qt.rect(w - r, h - r, r, r))
                }
                return list
            })
        }
    }
    Connections {
        target: loader.item
        function onHeightMeasured(h) { if (root.controller) root.controller.htmlViewHeight = h }
    }
}
