import QtQuick

StyledButton {
    property color color: Theme.systemBlue
    textColor: "white"
    textSize: 14
    backgroundColor: isDisabled ? Theme.systemGray : color
    cornerRadius: 6
}
