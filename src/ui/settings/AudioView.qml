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
                model: root.model.devices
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
                    id: slider
                    objectName: "volumeSlider"
                    width: parent.width
                    from: 0; to: 1
                    enabled: root.settings.enableSoundEffects === true
                    opacity: enabled ? 1 : 0.45
                    value: Number(root.settings.soundEffectVolume)
                    onMoved: root.model.setSoundEffectVolume(value)
                    background: Rectangle {
                        x: slider.leftPadding
                        y: slider.topPadding + slider.availableHeight / 2 - height / 2
                        width: slider.availableWidth
                        height: 4
                        radius: 2
                        color: Theme.isDark ? Qt.rgba(1, 1, 1, 0.2) : Qt.rgba(0, 0, 0, 0.15)
                        Rectangle {
                            width: slider.visualPosition * parent.width
                            height: parent.height
                            radius: 2
                            color: Theme.systemBlue
                        }
                    }
                    handle: Rectangle {
                        x: slider.leftPadding + slider.visualPosition * (slider.availableWidth - width)
                        y: slider.topPadding + slider.availableHeight / 2 - height / 2
                        width: 18; height: 18; radius: 9
                        color: "white"
                        border.color: Qt.rgba(0, 0, 0, 0.2)
                    }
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
