/*
 * Defines the exception that a failed start throws: a factory fixes the code and, for a missing
 * device, its ID, and the constructor builds the text at once, so that catching code can read any
 * of them without further work.
 */
#pragma once

#include <QString>
#include <exception>
#include <string>

// The errors of starting a recording, each with its user-facing text.
class RecorderError : public std::exception {
public:
    enum class Code {
        couldNotFindAudioDevice,
        deviceRecordPermissionNotGranted,
        couldNotAddAudioInput,
        couldNotAddAudioOutput,
        couldNotStartRecording,
        audioDeviceNotAvailable,
    };

    static RecorderError couldNotFindAudioDevice(const QString& deviceID)
    {
        return {Code::couldNotFindAudioDevice, deviceID};
    }
    static RecorderError deviceRecordPermissionNotGranted() { return {Code::deviceRecordPermissionNotGranted}; }
    static RecorderError couldNotAddAudioInput() { return {Code::couldNotAddAudioInput}; }
    static RecorderError couldNotAddAudioOutput() { return {Code::couldNotAddAudioOutput}; }
    static RecorderError couldNotStartRecording() { return {Code::couldNotStartRecording}; }
    static RecorderError audioDeviceNotAvailable() { return {Code::audioDeviceNotAvailable}; }

    Code code() const { return code_; }
    // Empty unless the error came from couldNotFindAudioDevice().
    const QString& deviceID() const { return deviceID_; }
    QString errorDescription() const;
    // The pointer leads into what_, so it is valid only as long as this object lives.
    const char* what() const noexcept override { return what_.c_str(); }

private:
    // Members are initialised in declaration order: what_ must stay declared last, since
    // errorDescription() reads code_ and deviceID_.
    RecorderError(Code code, QString deviceID = {})
        : code_(code)
        , deviceID_(std::move(deviceID))
        , what_(errorDescription().toStdString())
    {
    }
    Code code_;
    QString deviceID_;
    std::string what_;
};
