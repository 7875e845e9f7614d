#pragma once

#include <QString>
#include <memory>
#include <optional>
#include <sndfile.h>

class QIODevice;

// A libsndfile handle: a file on disk or any seekable QIODevice. Closing writes the
// header's final sizes; the handle closes itself when it goes.
class SoundFile {
public:
    // What the virtual I/O calls back through: the device, and the cause of its last
    // failed write (a later seek clears the device's own error).
    struct DeviceCell {
        QIODevice* device = nullptr;
        QString writeError;
    };
    SoundFile(SoundFile&&) = default;
    // Assigning would free the old handle's I/O cell before closing the handle.
    SoundFile& operator=(SoundFile&&) = delete;

    static std::optional<SoundFile> openRead(const QString& path, QString* error = nullptr);
    // The file at path, for reading and writing in place.
    static std::optional<SoundFile> openReadWrite(const QString& path, QString* error = nullptr);
    // A new file on device (open for writing and seekable) of the given SF_FORMAT_*.
    static std::optional<SoundFile> openWrite(QIODevice& device, int format, int channels, int sampleRate,
                                              QString* error = nullptr);

    // Integer PCM of 8 to 32 bits or 32/64-bit float: the encodings the program reads.
    bool hasLinearEncoding() const;

    const SF_INFO& info() const { return info_; }
    SNDFILE* handle() const { return file_.get(); }
    // The last error of this handle: the device's own when a write to it failed.
    QString errorString() const;
    // The cause of the last failed write to the device; empty when none failed.
    QString deviceWriteError() const { return device_ ? device_->writeError : QString(); }
    // Forgets a failed write, before a retry.
    void clearDeviceWriteError()
    {
        if (device_)
            device_->writeError.clear();
    }
    // False when the header could not be completed.
    bool close(QString* error = nullptr);

private:
    struct Closer {
        void operator()(SNDFILE* file) const { sf_close(file); }
    };
    SoundFile(SNDFILE* file, const SF_INFO& info, std::unique_ptr<DeviceCell> device);
    static std::optional<SoundFile> opened(SNDFILE* file, const SF_INFO& info, std::unique_ptr<DeviceCell> device,
                                           QString* error);

    // Declared before the handle, so it goes after it: closing the handle still writes the
    // header's sizes through the virtual I/O.
    std::unique_ptr<DeviceCell> device_; // stable address handed to the virtual I/O
    std::unique_ptr<SNDFILE, Closer> file_;
    SF_INFO info_{};
};
