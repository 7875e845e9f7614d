/*
 * Looks up attributes of a small XML tree and writes it as indented text, recursing through the
 * children. Attribute values are escaped on the way out; element names and keys are written as
 * they stand, so they must already be valid XML names.
 */
#include "context/XmlElement.h"

#include <charconv>

QString XmlElement::attribute(const QString& key) const
{
    for (const auto& [k, v] : attributes)
        if (k == key)
            return v;
    // A null string; hasAttribute tells a missing key from an empty value.
    return QString();
}

bool XmlElement::hasAttribute(const QString& key) const
{
    for (const auto& [k, v] : attributes)
        if (k == key)
            return true;
    return false;
}

namespace {
QString escape(const QString& s)
{
    QString out;
    out.reserve(s.size());
    for (QChar c : s) {
        switch (c.unicode()) {
        case '&': out += QLatin1String("&amp;"); break;
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        case '"': out += QLatin1String("&quot;"); break;
        // Written as references because a parser turns a literal line break or tab in an attribute
        // value into a space.
        case '\n': out += QLatin1String("&#10;"); break;
        case '\r': out += QLatin1String("&#13;"); break;
        case '\t': out += QLatin1String("&#9;"); break;
        default:
            if (c.unicode() < 0x20)
                continue; // not allowed in XML 1.0
            out += c;
        }
    }
    return out;
}
} // namespace

QString XmlElement::toString(int indent) const
{
    QString out(indent, QLatin1Char(' '));
    out += QLatin1Char('<') + name;
    for (const auto& [k, v] : attributes)
        out += QLatin1Char(' ') + k + QLatin1String("=\"") + escape(v) + QLatin1Char('"');
    if (children.isEmpty())
        return out + QLatin1String("/>");
    out += QLatin1String(">\n");
    for (const auto& child : children)
        out += child.toString(indent + 2) + QLatin1Char('\n');
    out += QString(indent, QLatin1Char(' ')) + QLatin1String("</") + name + QLatin1Char('>');
    return out;
}

QString formatNumber(double value)
{
    char buffer[64];
    // Independent of the locale and not zero-terminated, hence the length taken from result.ptr.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    QString s = QString::fromLatin1(buffer, int(result.ptr - buffer));
    // A whole number such as 12 comes out as "12" and gets ".0"; "1e+300", "inf" and "nan" stay as
    // they are.
    if (!s.contains(QLatin1Char('.')) && !s.contains(QLatin1Char('e')) && !s.contains(QLatin1String("inf"))
        && !s.contains(QLatin1String("nan")))
        s += QLatin1String(".0");
    return s;
}
