import QtQuick

StyledButton {
    textColor: isDisabled ? Theme.alpha(Theme.primary, 0.5) : Theme.primary
    cornerRadius: 5
    outlineWidth: 1
}
