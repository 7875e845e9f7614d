import QtQuick
import QtWebEngine
import Sayloft.Kit

// Shows an HTML fragment on a transparent page. Each change of body replaces the page
// body by script (the page is loaded once), scrolls to the end and reports the content
// height through heightMeasured. Links never navigate inside the view: http, https and
// mailto open in the desktop's browser, everything else is dropped.
Item {
    id: root
    property string body
    readonly property alias controller: controller
    readonly property alias webView: web
    signal heightMeasured(real height)

    HTMLViewController {
        id: controller
        body: root.body
        appearance: Theme.isDark ? HTMLViewController.Dark : HTMLViewController.Light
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
