import QtQuick

StyledButton {
    textColor: isDisabled ? Theme.alpha(Theme.primary, 0.5) : Theme.primary
    backgroundColor: Theme.alpha(Theme.primary, 0.2)
    cornerRadius: 5
}
