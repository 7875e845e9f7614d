import QtQuick

StyledButton {
    textColor: isDisabled ? Theme.alpha(Theme.primary, 0.5) : Theme.primary
    textSize: Theme.title2Size
    backgroundColor: Theme.alpha(Theme.primary, 0.2)
    cornerRadius: 8
    labelPaddingX: 30
    labelPaddingY: 10
}
