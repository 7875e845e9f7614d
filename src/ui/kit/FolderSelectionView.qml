import QtQuick
import QtQuick.Dialogs

// "Change folder..." button: asks for one folder; selected(url) only when one was chosen.
SecondaryButtonStyle {
    id: root
    signal selected(url folder)
    text: qsTr("Change folder...")
    onClicked: dialog.open()
    function handleAccepted(folder) {
        if (folder && folder.toString().length > 0)
            root.selected(folder)
    }
    FolderDialog {
        id: dialog
        title: "Select a Folder"
        onAccepted: root.handleAccepted(selectedFolder)
    }
}
