import QtQuick
import QtWebEngine
import Sayloft.Kit

// The page of the HTML result view, on a backdrop painted like the window behind it (an
// embedded window lets no transparency through to its parent). Each change of body
// replaces the page body by script (the page is loaded once), scrolls to the end and
// reports the content height. Links never navigate inside the view: http, https and
// mailto are handed on to be opened in the desktop's browser, everything else is dropped.
Item {
    id: root
    property string body
    property int appearance: HTMLViewController.System
    // The window's background behind the view, in the view's coordinates: a vertical
    // gradient over backdropRect, its corners rounded at the top and at the bottom.
    property color backdropTop: "transparent"
    property color backdropBottom: "transparent"
    // Set from outside only (no binding here that a later resize could re-run): empty
    // means the view itself.
    property rect backdropRect
    readonly property rect face: backdropRect.width > 0 ? backdropRect : Qt.rect(0, 0, width, height)
    property real backdropRadius: 0
    property bool backdropRoundTop: true
    property bool backdropRoundBottom: true
    readonly property alias controller: controller
    readonly property alias webView: web
    signal heightMeasured(real height)

    Item {
        x: root.face.x
        y: root.face.y
        width: root.face.width
        height: root.face.height
        clip: true
        Rectangle {
            objectName: "backdrop"
            y: root.backdropRoundTop ? 0 : -root.backdropRadius
            width: parent.width
            height: parent.height + (root.backdropRoundTop ? 0 : root.backdropRadius)
                    + (root.backdropRoundBottom ? 0 : root.backdropRadius)
            radius: root.backdropRadius
            gradient: Gradient {
                GradientStop { position: 0; color: root.backdropTop }
                GradientStop { position: 1; color: root.backdropBottom }
            }
        }
    }

    HTMLViewController {
        id: controller
        body: root.body
        appearance: root.appearance
        onHeightMeasured: (height) => root.heightMeasured(height)
        onRunScriptRequested: (script) => web.runJavaScript(script, function (result) {
            controller.scriptFinished(result)
        })
    }

    WebEngineView {
        id: web
        anchors.fill: parent
        backgroundColor: "transparent"
        settings.javascriptCanOpenWindows: false
        settings.localContentCanAccessRemoteUrls: false
        settings.localContentCanAccessFileUrls: false
        settings.showScrollBars: false
        Component.onCompleted: loadHtml(controller.pageHTML(root.body), "")
        onLoadingChanged: (info) => {
            if (info.status === WebEngineView.LoadSucceededStatus)
                controller.pageLoaded()
        }
        onNavigationRequested: (request) => {
            if (controller.acceptNavigation(request.url,
                                            request.navigationType === WebEngineNavigationRequest.LinkClickedNavigation))
                request.accept()
            else
                request.reject()
        }
        onNewWindowRequested: (request) => controller.openExternally(request.requestedUrl)
    }
}
