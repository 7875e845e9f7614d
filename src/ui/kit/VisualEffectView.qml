import QtQuick

// Translucent material behind a window's content. No blur is available to an ordinary
// X11 client, so the material is the window colour at high opacity.
Rectangle {
    property string material: "underWindowBackground"
    color: Theme.alpha(Theme.windowBackground, material === "underWindowBackground" ? 0.94 : 0.85)
}
