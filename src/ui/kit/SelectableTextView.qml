import QtQuick

// A wrapping text label in an 18-point font that can be selected and copied.
TextEdit {
    property bool isEditable: false
    readOnly: !isEditable
    selectByMouse: true
    wrapMode: TextEdit.Wrap
    textFormat: TextEdit.PlainText
    font.pixelSize: 18
    color: Theme.primary
    selectionColor: Theme.systemBlue
}
