#pragma once

#include <QByteArray>
#include <QString>
#include <nlohmann/json.hpp>

// A user-defined cloud model, stored as models/<id>.json in the application folder.
struct ModelConfiguration {
    QString id;
    QString name;
    QString providerID;
    QString modelID;
    QString APIKey; // a user secret: kept in the keychain, written to the file only as ""

    bool operator==(const ModelConfiguration&) const = default;

    nlohmann::json toJSON() const;
    // Lenient: every key that is missing or not a string reads as "".
    static ModelConfiguration fromJSONText(const QByteArray& text);
};
