/*
 * Turns JSON values into one fixed text layout and replaces files on disk as a whole.
 * encodePrettyJSON starts the recursive encode at depth zero, which appends to a single output
 * string; writeJSON hands that text to writeFileAtomically. New content takes the place of the old
 * file only at the commit, and a failure to open, write or commit comes back as a message rather
 * than an exception. The file name check stands apart and touches no disk.
 */
#include "core/FileUtilities.h"

#include "core/Logging.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace {

// Works byte by byte: the bytes of a multi-byte UTF-8 character are all 0x80 or above, match no
// case and pass through. The loop variable must be unsigned, since a negative char would count as
// below 0x20 and be escaped.
void escapeString(const std::string& s, std::string& out)
{
    out += '"';
    for (unsigned char c : s) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '/': out += "\\/"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            } else {
                out += char(c);
            }
        }
    }
    out += '"';
}

template <class Json> void encode(const Json& v, int depth, std::string& out)
{
    // Members sit one level deeper than the bracket that closes them: at depth 1 they get four
    // spaces and the bracket two.
    const std::string indent(size_t(depth + 1) * 2, ' ');
    const std::string closing(size_t(depth) * 2, ' ');
    switch (v.type()) {
    case Json::value_t::object: {
        if (v.empty()) {
            out += "{}";
            return;
        }
        out += "{\n";
        bool first = true;
        for (auto it = v.begin(); it != v.end(); ++it) { // sorted for json, as inserted for ordered_json
            if (!first)
                out += ",\n";
            first = false;
            out += indent;
            escapeString(it.key(), out);
            out += " : ";
            encode(it.value(), depth + 1, out);
        }
        out += "\n" + closing + "}";
        return;
    }
    case Json::value_t::array: {
        if (v.empty()) {
            out += "[]";
            return;
        }
        out += "[\n";
        bool first = true;
        for (const auto& item : v) {
            if (!first)
                out += ",\n";
            first = false;
            out += indent;
            encode(item, depth + 1, out);
        }
        out += "\n" + closing + "]";
        return;
    }
    case Json::value_t::string: escapeString(v.template get_ref<const std::string&>(), out); return;
    case Json::value_t::number_float: {
        const double d = v.template get<double>();
        // JSON has no form for infinity or NaN, so both are written as 0.
        if (!std::isfinite(d)) {
            out += "0";
            return;
        }
        out += Json(d).dump();
        return;
    }
    default: out += v.dump(); return;
    }
}

} // namespace

template <PrettyJSONValue Json> std::string encodePrettyJSON(const Json& value)
{
    std::string out;
    encode(value, 0, out);
    return out;
}

// The template body is in this source file, so both permitted types are instantiated here for
// callers elsewhere.
template std::string encodePrettyJSON(const nlohmann::json& value);
template std::string encodePrettyJSON(const nlohmann::ordered_json& value);

std::optional<FileWriteError> writeFileAtomically(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    // Unbuffered: a write the file system refuses (a full disk) fails here with its cause;
    // a buffered one could fail unseen at the commit, which then put an empty file in
    // place of the old one.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return FileWriteError{QStringLiteral("Could not open %1 for writing: %2").arg(path, file.errorString())};
    for (qint64 written = 0; written < bytes.size();) {
        const qint64 n = file.write(bytes.constData() + written, bytes.size() - written);
        // Zero counts as a failure too; otherwise the loop could spin without progress.
        if (n <= 0) {
            // Read before the cancel, so the message carries the cause of the failed write.
            const QString cause = file.errorString();
            file.cancelWriting();
            return FileWriteError{QStringLiteral("Could not write %1: %2").arg(path, cause)};
        }
        written += n; // a short write goes on: the next one fails with the cause
    }
    if (!file.commit())
        return FileWriteError{QStringLiteral("Could not save %1: %2").arg(path, file.errorString())};
    return std::nullopt;
}

std::optional<FileWriteError> writeJSON(const nlohmann::json& value, const QString& path)
{
    const std::string text = encodePrettyJSON(value);
    return writeFileAtomically(path, QByteArray(text.data(), qsizetype(text.size())));
}

bool isSafeFileNameComponent(const QString& name)
{
    // The first-dot test also covers "." and hidden names; ".." is refused anywhere, so "a..b"
    // fails as well.
    if (name.isEmpty() || name.startsWith(QLatin1Char('.')) || name.contains(QLatin1String("..")))
        return false;
    for (QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    }
    return true;
}
