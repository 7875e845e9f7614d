import QtQuick

StyledButton {
    textColor: isDisabled ? Theme.alpha(Theme.primary, 0.5) : Theme.primary
    labelPaddingX: 0
    labelPaddingY: 0
    clipped: false
    pressedScale: 0.9
}
