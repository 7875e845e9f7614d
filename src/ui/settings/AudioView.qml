import QtQuick
import QtQuick.Controls.Basic as Basic
import Sayloft.Kit
import Sayloft.Settings

// The Audio pane: the microphone, its volume, the capture engine and the sounds.
SettingsScrollView {
    id: root
    required property AudioPane model
    readonly property var settings: model.settings
    function write(key, on) { root.model.setBool(key, on) }

    SettingsGroup {
        title: "Input Device"
        SettingsRow {
            label: "Input Device"
            SettingsPicker {
                objectName: "devicePicker"
                width: 300
                enabled: root.settings.useDefaultAudioDevice !== true
                model: root.model
                textRole: "name"
                valueRole: "uniqueID"
                value: root.settings.selectedDeviceID
                onChosen: (uniqueID) => root.model.chooseDevice(uniqueID)
            }
        }
        SettingsDivider {}
        SwitchRow {
            key: "useDefaultAudioDevice"; settings: root.settings; write: root.write
            label: "Use system default device"
            Component.onCompleted: root.model.refreshDevices()
        }
        SettingsDivider {}
        SwitchRow {
            key: "adjustInputVolume"; settings: root.settings; write: root.write
            label: "Automatically increase microphone volume"
            infoText: "Sets microphone input volume to max when starting a recording. Only works if using system default device."
        }
        SettingsDivider {}
        SwitchRow {
            key: "useAudioEngine"; settings: root.settings; write: root.write
            label: "Use new audio engine"; experimental: true
            infoText: "Use the new audio engine to process audio from your microphone"
        }
    }

    SettingsGroup {
        title: "Sound Effects"
        SwitchRow {
            key: "enableSoundEffects"; settings: root.settings; write: root.write
            label: "Play sound effects"
        }
        SettingsDivider {}
        SettingsRow {
            label: "Sound effect volume"
            Column {
                width: 300
                Basic.Slider {
                    objectName: "volumeSlider"
                    width: parent.width
                    from: 0; to: 1
                    enabled: root.settings.enableSoundEffects === true
                    value: Number(root.settings.soundEffectVolume)
                    onMoved: root.model.setSoundEffectVolume(value)
                }
                Item {
                    width: parent.width
                    height: 14
                    Text { text: "0%"; font.pixelSize: 10; color: Theme.secondary }
                    Text { anchors.right: parent.right; text: "100%"; font.pixelSize: 10; color: Theme.secondary }
                }
            }
        }
    }
}
