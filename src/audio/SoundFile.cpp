#include "audio/SoundFile.h"

#include <QFile>
#include <QIODevice>

namespace {

QIODevice& deviceOf(void* user)
{
    return **static_cast<QIODevice**>(user);
}

sf_count_t deviceLength(void* user)
{
    return deviceOf(user).size();
}

sf_count_t deviceSeek(sf_count_t offset, int whence, void* user)
{
    QIODevice& device = deviceOf(user);
    const sf_count_t base = whence == SEEK_CUR ? device.pos() : whence == SEEK_END ? device.size() : 0;
    if (base + offset < 0 || !device.seek(base + offset))
        return -1;
    return device.pos();
}

sf_count_t deviceRead(void* out, sf_count_t count, void* user)
{
    return deviceOf(user).read(static_cast<char*>(out), count);
}

sf_count_t deviceWrite(const void* in, sf_count_t count, void* user)
{
    return deviceOf(user).write(static_cast<const char*>(in), count);
}

sf_count_t deviceTell(void* user)
{
    return deviceOf(user).pos();
}

SF_VIRTUAL_IO deviceIO{deviceLength, deviceSeek, deviceRead, deviceWrite, deviceTell};

void fail(QString* error, const QString& message)
{
    if (error)
        *error = message;
}

} // namespace

SoundFile::SoundFile(SNDFILE* file, const SF_INFO& info, std::unique_ptr<QIODevice*> device)
    : file_(file)
    , info_(info)
    , device_(std::move(device))
{
}

std::optional<SoundFile> SoundFile::opened(SNDFILE* file, const SF_INFO& info, std::unique_ptr<QIODevice*> device,
                                           QString* error)
{
    if (!file) {
        fail(error, QString::fromUtf8(sf_strerror(nullptr)));
        return std::nullopt;
    }
    return SoundFile(file, info, std::move(device));
}

std::optional<SoundFile> SoundFile::openRead(const QString& path, QString* error)
{
    SF_INFO info{};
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
    auto user = std::make_unique<QIODevice*>(&device);
    SNDFILE* file = sf_open_virtual(&deviceIO, SFM_WRITE, &info, user.get());
    return opened(file, info, std::move(user), error);
}

bool SoundFile::hasLinearEncoding() const
{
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
    return QString::fromUtf8(sf_strerror(file_.get()));
}

bool SoundFile::close(QString* error)
{
    if (!file_)
        return true;
    const int result = sf_close(file_.release());
    if (result != 0)
        fail(error, QString::fromUtf8(sf_error_number(result)));
    return result == 0;
}
