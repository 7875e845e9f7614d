pragma Singleton
import QtQuick

// Light or dark appearance from the palette, and the fonts and colours the views share.
QtObject {
    id: theme
    // 0 follows the palette, 1 forces light, 2 forces dark (previews and screenshots).
    property int appearanceOverride: 0
    property SystemPalette palette: SystemPalette { colorGroup: SystemPalette.Active }
    readonly property bool isDark: appearanceOverride === 2
                                   || (appearanceOverride === 0 && palette.window.hslLightness < 0.5)
    // The appearance's primary text colour.
    readonly property color primary: isDark ? "#ffffff" : "#000000"
    readonly property color secondary: isDark ? Qt.rgba(1, 1, 1, 0.55) : Qt.rgba(0, 0, 0, 0.5)
    // White in the dark appearance, black in the light one.
    readonly property color contrast: isDark ? "#ffffff" : "#000000"
    readonly property color inverse: isDark ? "#000000" : "#ffffff"
    readonly property color systemBlue: isDark ? "#0a84ff" : "#007aff"
    readonly property color systemGray: "#8e8e93"
    readonly property color windowBackground: isDark ? "#2a2a2c" : "#ececec"
    readonly property color controlBackground: isDark ? "#1e1e1e" : "#ffffff"
    readonly property color separator: isDark ? Qt.rgba(1, 1, 1, 0.15) : Qt.rgba(0, 0, 0, 0.12)
    readonly property color placeholder: isDark ? Qt.rgba(1, 1, 1, 0.3) : Qt.rgba(0, 0, 0, 0.3)
    readonly property color quinary: isDark ? Qt.rgba(1, 1, 1, 0.06) : Qt.rgba(0, 0, 0, 0.05)

    // Text sizes of the text styles, in points.
    readonly property int bodySize: 13
    readonly property int title2Size: 17
    readonly property int title3Size: 15
    readonly property string fontFamily: Qt.application.font.family

    function alpha(c, a) { return Qt.rgba(c.r, c.g, c.b, a) }
}
