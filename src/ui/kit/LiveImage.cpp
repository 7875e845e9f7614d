/*
 * Keeps an image in a mutex-guarded state that the setter and the providers share through a
 * shared_ptr, so a provider owned by an engine stays usable after the LiveImage is gone.
 */
#include "ui/kit/LiveImage.h"

#include <QMutex>
#include <QMutexLocker>
#include <QtQuick/QQuickImageProvider>

struct LiveImage::State {
    QMutex mutex;
    QImage image;
    quint64 generation = 0;
};

namespace {

class LiveImageProvider : public QQuickImageProvider {
public:
    using Read = std::function<QImage()>;
    explicit LiveImageProvider(Read read)
        : QQuickImageProvider(QQuickImageProvider::Image)
        , read_(std::move(read))
    {
    }
    QImage requestImage(const QString&, QSize* size, const QSize& requestedSize) override
    {
        QImage image = read_();
        // Scaled to fit within the requested size with proportions kept: 100x50 asked for as 40x40
        // gives 40x20.
        if (!image.isNull() && requestedSize.isValid() && !requestedSize.isEmpty())
            image = image.scaled(requestedSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        if (size)
            *size = image.size();
        return image;
    }

private:
    Read read_;
};

} // namespace

LiveImage::LiveImage(const QString& providerName)
    : state_(std::make_shared<State>())
    , providerName_(providerName)
{
}

QUrl LiveImage::set(const QImage& image)
{
    QMutexLocker lock(&state_->mutex);
    if (image.isNull())
        return {};
    // Compares pixels, so setting an equal image again returns the same address; a null image
    // leaves the stored one in place.
    if (image != state_->image) {
        state_->image = image;
        ++state_->generation;
    }
    return QUrl(QStringLiteral("image://%1/%2").arg(providerName_).arg(state_->generation));
}

QQuickImageProvider* LiveImage::makeProvider() const
{
    return new LiveImageProvider([state = state_] {
        QMutexLocker lock(&state->mutex);
        // Returns an implicitly shared copy, so the lock is not held while the image is scaled.
        return state->image;
    });
}
