import QtQuick
import Sayloft.Kit

// Shows an HTML fragment. The page runs in a helper process whose window sits over this
// item (HTMLViewHost), so the web engine never loads in the program. Each change of body
// replaces the page body by script, scrolls to the end and reports the content height
// through heightMeasured. Links never navigate inside the view: http, https and mailto
// open in the desktop's browser, everything else is dropped. The backdrop properties
// describe the window's background behind the view, which the page paints itself.
Item {
    id: root
    property string body
    property alias backdropTop: host.backdropTop
    property alias backdropBottom: host.backdropBottom
    property alias backdropRect: host.backdropRect
    property alias backdropRadius: host.backdropRadius
    property alias backdropRoundTop: host.backdropRoundTop
    property alias backdropRoundBottom: host.backdropRoundBottom
    property alias holes: host.holes
    readonly property alias host: host
    signal heightMeasured(real height)

    HTMLViewHost {
        id: host
        objectName: "htmlViewHost"
        anchors.fill: parent
        body: root.body
        appearance: Theme.isDark ? HTMLViewController.Dark : HTMLViewController.Light
        onHeightMeasured: (height) => root.heightMeasured(height)
    }
}
