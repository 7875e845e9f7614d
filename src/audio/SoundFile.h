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
    // The last error of this handle.
    QString errorString() const;
    // False when the header could not be completed.
    bool close(QString* error = nullptr);

private:
    struct Closer {
        void operator()(SNDFILE* file) const { sf_close(file); }
    };
    SoundFile(SNDFILE* file, const SF_INFO& info, std::unique_ptr<QIODevice*> device);
    static std::optional<SoundFile> opened(SNDFILE* file, const SF_INFO& info, std::unique_ptr<QIODevice*> device,
                                           QString* error);

    std::unique_ptr<SNDFILE, Closer> file_;
    SF_INFO info_{};
    std::unique_ptr<QIODevice*> device_; // stable address handed to the virtual I/O
};
