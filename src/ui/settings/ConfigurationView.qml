import QtQuick
import Sayloft.Kit
import Sayloft.Settings

// The Configuration pane: shortcuts, start-up and error reporting, the Loft Mode and,
// with the advanced features shown, the recording window, the application folder and
// how results are inserted.
SettingsScrollView {
    id: root
    required property ConfigurationPane model
    readonly property var settings: model.settings
    function write(key, on) { root.model.setBool(key, on) }
    property string pendingFolder

    SettingsGroup {
        title: "Keyboard"
        ShortcutRow {
            pane: root.model; shortcutName: "toggleRecording"
            label: "Toggle Recording Shortcut"
            infoText: "This shortcut starts or stops a recording when pressed."
        }
        SettingsDivider {}
        SwitchRow {
            key: "pushToTalkEnabled"; settings: root.settings; write: root.write
            label: "Push to Talk"
            infoText: "When enabled, you can hold the shortcut down and release when finished recording. Toggling the recording will still work the same but you will have to press the keys quickly."
        }
        SettingsDivider {}
        ShortcutRow {
            pane: root.model; shortcutName: "cancelRecording"
            label: "Cancel Recording Shortcut"
            resetHelp: "Reset the cancel shortcut to it's default, Escape"
            infoText: "This shortcut cancels the recording when pressed, if not recording, the shortcut is disabled."
        }
        SettingsDivider {}
        ShortcutRow {
            pane: root.model; shortcutName: "changeMode"
            label: "Change mode Shortcut"
            resetHelp: "Reset the change mode shortcut to it's default."
            infoText: "This shortcut activates the change mode window when pressed."
        }
    }

    SettingsGroup {
        title: "Application"
        SwitchRow {
            key: "launchOnLogin"; settings: root.settings; write: root.write
            label: "Launch on login"
            infoText: "If enabled, the Application will start when you log in."
        }
        SettingsDivider {}
        SwitchRow {
            key: "errorLoggingEnabled"; settings: root.settings; write: root.write
            label: "Error logging"
            infoText: "If enabled, errors you encounter will be automatically recorded and sent to our error tracker to assist with fixing the issue."
        }
        SettingsDivider {}
        SwitchRow {
            key: "loftModeEnabled"; settings: root.settings; write: root.write
            label: "Enable Loft mode"; experimental: true
            infoText: "Warning this is an Experimental feature. Enables a mode that pulls context from your screen and uses it to assume the format your dictated message will be transformed into."
        }
    }

    SettingsGroup {
        title: "Advanced Features"
        SwitchRow {
            key: "showAdvancedFeatures"; settings: root.settings; write: root.write
            label: "Show Advanced Features"
        }
    }

    SettingsGroup {
        objectName: "appBehaviourGroup"
        visible: root.settings.showAdvancedFeatures === true
        title: "App behaviour"
        SwitchRow {
            key: "menubarClickStartsRecording"; settings: root.settings; write: root.write
            label: "Start Recording on Menubar Click"
            infoText: "If enabled, left clicking the menubar icon will start a new recording"
        }
        SettingsDivider {}
        SwitchRow {
            key: "recordingViewEnabled"; settings: root.settings; write: root.write
            label: "Recording window enabled"
            infoText: "If enabled, a window displaying a visualization of the audio waves being received will be displayed while recording.\n\n It is highly recommended to leave this enabled."
        }
        SettingsDivider {}
        SwitchRow {
            key: "closeRecordingViewEnabled"; settings: root.settings; write: root.write
            enabled: root.settings.recordingViewEnabled === true
            label: "Close recording window automatically"
            infoText: "If enabled, when your dictation is complete, the recording window will be automatically closed."
        }
        SettingsDivider {}
        SettingsRow {
            label: "Voice model active duration"
            infoText: "How many minutes should the Voice model be kept loaded and ready."
            SettingsPicker {
                objectName: "voiceDelayPicker"
                width: 125
                model: root.model.voiceDelayLabels
                value: root.model.voiceDelayLabels[root.model.voiceDelayIndex]
                onChosen: (label) => root.model.chooseVoiceDelay(root.model.voiceDelayLabels.indexOf(label))
            }
        }
        SettingsDivider {}
        SwitchRow {
            key: "enableSilenceRemoval"; settings: root.settings; write: root.write
            label: "Silence removal"; experimental: true
            infoText: "If enabled, silence will be removed from your recordings before processing. For long recordings with a lot of silence, this significantly improves processing times.\n\nThis is an experimental feature. Expect some instability and accuracy issues. In particular, segment timings will be different than the original recording."
        }
    }

    SettingsGroup {
        objectName: "appFolderGroup"
        visible: root.settings.showAdvancedFeatures === true
        title: "App folder location"
        SettingsRow {
            label: root.model.appFolderPath
            infoText: "The folder where all sayloft configuration, recordings and modes are saved.\n\nThe default location is ~/Documents/sayloft"
            FolderSelectionView {
                objectName: "changeFolder"
                onSelected: (folder) => root.askToMove(root.model.localPath(folder))
            }
        }
    }

    SettingsGroup {
        objectName: "textInputGroup"
        visible: root.settings.showAdvancedFeatures === true
        title: "Text input"
        SwitchRow {
            key: "autoPasteEnabled"; settings: root.settings; write: root.write
            label: "Paste result text"
            infoText: "If enabled, the results of your dictation will be automatically pasted into the focused text input when your dictation completes."
        }
        SettingsDivider {}
        SwitchRow {
            key: "restoreClipboardEnabled"; settings: root.settings; write: root.write
            label: "Restore clipboard after paste"
            infoText: "If enabled, your clipboard will be set back to its original state after results have been pasted.\n\nNote that timings lower than 1 seconds are subject to not working and should be considered experimental. This is due to delays in the desktop between triggering paste and when the text is actually pasted."
        }
        SettingsDivider { visible: restoreDelayRow.visible }
        SettingsRow {
            id: restoreDelayRow
            objectName: "restoreDelayRow"
            visible: root.settings.restoreClipboardEnabled === true
            label: "Restore clipboard delay (seconds)"
            infoText: "Select the amount of seconds to wait until your clipboard will be set back to its original state."
            SettingsPicker {
                objectName: "restoreDelayPicker"
                width: 150
                model: root.model.restoreDelayLabels
                value: root.model.restoreDelayLabels[root.model.restoreDelayIndex]
                onChosen: (label) => root.model.chooseRestoreDelay(root.model.restoreDelayLabels.indexOf(label))
            }
        }
        SettingsDivider {}
        SwitchRow {
            key: "simulateKeypressesEnabled"; settings: root.settings; write: root.write
            label: "Simulate keypresses"; experimental: true
            infoText: "Warning this is an Experimental feature.\n\nIf enabled, instead of pasting the clipboard, the application will simulate key presses from your keyboard and text will stream from your cursor."
        }
    }

    function askToMove(path) {
        root.pendingFolder = path
        moveConfirmation.message = root.model.moveConfirmationMessage(path)
        moveConfirmation.open()
    }

    AlertDialog {
        id: moveConfirmation
        objectName: "moveConfirmation"
        title: "Move sayloft folder"
        acceptText: "Confirm"
        rejectText: "Cancel"
        onAccepted: {
            if (root.pendingFolder.length > 0 && !root.model.moveAppFolder(root.pendingFolder))
                moveFailed.open()
            root.pendingFolder = ""
        }
        onRejected: root.pendingFolder = ""
    }
    AlertDialog {
        id: moveFailed
        objectName: "moveFailed"
        title: "Could not move the sayloft folder"
        message: root.model.folderMoveError
        onAccepted: root.model.clearFolderMoveError()
        onRejected: root.model.clearFolderMoveError()
    }
}
