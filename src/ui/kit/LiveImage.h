#pragma once

#include <QImage>
#include <QString>
#include <QUrl>
#include <memory>

#include <QtQuick/QQuickImageProvider>

// One image that C++ replaces from time to time (the front application's icon), served to
// QML from memory by an image provider: "image://<provider>/<generation>". The address
// changes only when the pixels do, so a view reloads the image only then. Copies share the
// image; main thread, while the provider may be read from QML's loader threads.
class LiveImage {
public:
    explicit LiveImage(const QString& providerName);

    // Replaces the image; its address, or an empty address for a null image.
    QUrl set(const QImage& image);
    QString providerName() const { return providerName_; }
    // A provider serving this image, for an engine to own (QQmlEngine::addImageProvider).
    QQuickImageProvider* makeProvider() const;

private:
    struct State;
    std::shared_ptr<State> state_;
    QString providerName_;
};
