/*
 * Wraps libsndfile handles, opened by path for reading or changing, or writing into a QIODevice
 * through callbacks. Each way of opening ends in opened, which hands over the handle or reports
 * why there is none. For a device, a DeviceCell carries the device and its first write error
 * between the callbacks and the SoundFile, and that error is preferred to libsndfile's own text.
 * The device is only pointed to, so it must outlive the open handle: closing can still write to
 * it.
 */
#include "audio/SoundFile.h"

#include <QFile>
#include <QIODevice>

namespace {

QIODevice& deviceOf(void* user)
{
    return *static_cast<SoundFile::DeviceCell*>(user)->device;
}

sf_count_t deviceLength(void* user)
{
    return deviceOf(user).size();
}

sf_count_t deviceSeek(sf_count_t offset, int whence, void* user)
{
    QIODevice& device = deviceOf(user);
    // The offset counts from the position, the end or the start: -20 from the end of 100 bytes
    // lands on 80. A target before the start is refused.
    const sf_count_t base = whence == SEEK_CUR ? device.pos() : whence == SEEK_END ? device.size() : 0;
    if (base + offset < 0 || !device.seek(base + offset))
        return -1;
    return device.pos();
}

sf_count_t deviceRead(void* out, sf_count_t count, void* user)
{
    return deviceOf(user).read(static_cast<char*>(out), count);
}

// A short write goes on with the rest, so that a full disk ends in the device's error
// rather than a short count without a cause.
sf_count_t deviceWrite(const void* in, sf_count_t count, void* user)
{
    QIODevice& device = deviceOf(user);
    const char* data = static_cast<const char*>(in);
    sf_count_t written = 0;
    while (written < count) {
        const qint64 n = device.write(data + written, count - written);
        // Zero bytes count as a failure too; otherwise a device that takes nothing would keep the
        // loop running forever.
        if (n <= 0) {
            QString& cause = static_cast<SoundFile::DeviceCell*>(user)->writeError;
            if (cause.isEmpty()) // the first failure's: later ones only repeat it
                cause = device.errorString();
            break;
        }
        written += n;
    }
    return written;
}

sf_count_t deviceTell(void* user)
{
    return deviceOf(user).pos();
}

// The order of the five callbacks is fixed by SF_VIRTUAL_IO.
SF_VIRTUAL_IO deviceIO{deviceLength, deviceSeek, deviceRead, deviceWrite, deviceTell};

void fail(QString* error, const QString& message)
{
    if (error)
        *error = message;
}

} // namespace

SoundFile::SoundFile(SNDFILE* file, const SF_INFO& info, std::unique_ptr<DeviceCell> device)
    : device_(std::move(device))
    , file_(file)
    , info_(info)
{
}

std::optional<SoundFile> SoundFile::opened(SNDFILE* file, const SF_INFO& info, std::unique_ptr<DeviceCell> device,
                                           QString* error)
{
    if (!file) {
        // With no handle to ask, sf_strerror(nullptr) gives the error of the last failed open, so
        // it must be read before another open.
        fail(error,
             device && !device->writeError.isEmpty() ? device->writeError : QString::fromUtf8(sf_strerror(nullptr)));
        return std::nullopt;
    }
    return SoundFile(file, info, std::move(device));
}

std::optional<SoundFile> SoundFile::openRead(const QString& path, QString* error)
{
    SF_INFO info{};
    // info is passed by reference, so opened sees what sf_open filled in, whichever argument is
    // evaluated first.
    return opened(sf_open(QFile::encodeName(path).constData(), SFM_READ, &info), info, nullptr, error);
}

std::optional<SoundFile> SoundFile::openReadWrite(const QString& path, QString* error)
{
    SF_INFO info{};
    return opened(sf_open(QFile::encodeName(path).constData(), SFM_RDWR, &info), info, nullptr, error);
}

std::optional<SoundFile> SoundFile::openWrite(QIODevice& device, int format, int channels, int sampleRate,
                                              QString* error)
{
    SF_INFO info{};
    info.format = format;
    info.channels = channels;
    info.samplerate = sampleRate;
    if (!sf_format_check(&info)) {
        fail(error, QStringLiteral("the audio format cannot be written"));
        return std::nullopt;
    }
    // On the heap because libsndfile keeps this address for its callbacks: moving the unique_ptr
    // into the SoundFile leaves the cell where it is.
    auto user = std::make_unique<DeviceCell>(DeviceCell{&device, {}});
    // Opened in a statement of its own, so that user.get() is read before user is moved from.
    SNDFILE* file = sf_open_virtual(&deviceIO, SFM_WRITE, &info, user.get());
    return opened(file, info, std::move(user), error);
}

bool SoundFile::hasLinearEncoding() const
{
    // The mask removes the container type and byte order, so 16-bit PCM matches in whatever
    // container it is stored.
    switch (info_.format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_16:
    case SF_FORMAT_PCM_24:
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT:
    case SF_FORMAT_DOUBLE: return true;
    default: return false;
    }
}

QString SoundFile::errorString() const
{
    if (device_ && !device_->writeError.isEmpty())
        return device_->writeError;
    // A failed system call reads "System error : <the system's text>.": its cause alone.
    QString text = QString::fromUtf8(sf_strerror(file_.get()));
    static const QString system = QStringLiteral("System error : ");
    if (text.startsWith(system)) {
        text = text.mid(system.size());
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    return text;
}

bool SoundFile::close(QString* error)
{
    // Closing again, or with nothing open, succeeds and leaves error untouched.
    if (!file_)
        return true;
    // Released first, so that the handle is not closed a second time on destruction. It is gone
    // after sf_close, so the text comes from the result code, unless the cell, which is still
    // alive, holds the device's cause.
    const int result = sf_close(file_.release());
    if (result != 0)
        fail(error, deviceWriteError().isEmpty() ? QString::fromUtf8(sf_error_number(result)) : deviceWriteError());
    return result == 0;
}
