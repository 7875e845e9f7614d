import QtQuick
import Sayloft.Kit

// A page's "Back".
SecondaryButtonStyle {
    objectName: "backButton"
    text: "Back"
    textSize: 14
    labelPaddingY: 8
}
