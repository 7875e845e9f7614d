import QtQuick

// An image of the asset table ("Icon", "IconRecording", "ProviderLogoOpenAI", ...).
Image {
    property string name
    property real size: 16
    width: size
    height: size
    fillMode: Image.PreserveAspectFit
    smooth: true
    sourceSize: Qt.size(Math.ceil(size * Screen.devicePixelRatio), Math.ceil(size * Screen.devicePixelRatio))
    source: name.length ? "image://asset/" + name : ""
}
