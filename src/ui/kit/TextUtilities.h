#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <optional>

// The host of a URL without one leading "www." (the host as written: case is kept, so
// "WWW." stays); none for a URL without host.
std::optional<QString> hostWithoutWWW(const QString& url);

// Helpers of the text views, for QML.
class TextUtilities : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    // Every line feed removed, nothing put in its place.
    Q_INVOKABLE static QString removingLineFeeds(const QString& text);
    // "" for a URL without host.
    Q_INVOKABLE static QString hostWithoutWWW(const QString& url);
};
