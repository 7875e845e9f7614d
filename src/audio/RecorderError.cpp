/*
 * Maps each error code to the sentence shown to the user; the constructor in the header calls it
 * once and keeps the result for what().
 */
#include "audio/RecorderError.h"

QString RecorderError::errorDescription() const
{
    // There is no default label, so a compiler that warns about unhandled enumerators points here
    // when a code is added.
    switch (code_) {
    case Code::couldNotFindAudioDevice:
        // Only this text has a placeholder: for the ID mic0 it reads "the audio device with ID
        // mic0".
        return QStringLiteral(
                   "Could not find the audio device with ID %1. Please check your device settings and try again.")
            .arg(deviceID_);
    case Code::deviceRecordPermissionNotGranted:
        return QStringLiteral("Permission to record audio with device was not granted. Please allow access in your "
                              "device settings and try again.");
    case Code::couldNotAddAudioInput:
        return QStringLiteral("Could not add audio input. Please check that your device is connected and try again. "
                              "Open the Sound settings on your device to you are seeing audio input.");
    case Code::couldNotAddAudioOutput:
        return QStringLiteral("Could not add audio output. Please check your device settings and try again.");
    case Code::couldNotStartRecording:
        return QStringLiteral("Could not start recording. Please check your device settings and try again.");
    case Code::audioDeviceNotAvailable:
        return QStringLiteral("The audio device is not available or in use by another application. Please check your "
                              "device settings and try again.");
    }
    // Reached only with a value outside the enumeration, which gives an empty text.
    return {};
}
