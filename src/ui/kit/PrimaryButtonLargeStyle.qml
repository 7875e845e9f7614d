import QtQuick

StyledButton {
    property color color: Theme.systemBlue
    textColor: "white"
    textSize: Theme.title2Size
    backgroundColor: isDisabled ? Theme.systemGray : color
    cornerRadius: 8
    labelPaddingX: 30
    labelPaddingY: 10
}
