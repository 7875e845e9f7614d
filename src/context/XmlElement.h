#pragma once

#include <QList>
#include <QString>
#include <utility>

// A small XML element: a name, attributes in the order added, and child elements.
struct XmlElement {
    QString name;
    QList<std::pair<QString, QString>> attributes;
    QList<XmlElement> children;

    QString attribute(const QString& key) const;
    bool hasAttribute(const QString& key) const;
    // Text with escaped attribute values; children indented by two spaces per level.
    QString toString(int indent = 0) const;
};

// Shortest decimal text that reads back to the same double, always with a fraction or
// an exponent ("12.0", "0.5", "1e+300").
QString formatNumber(double value);
