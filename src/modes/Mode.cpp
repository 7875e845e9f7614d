/*
 * Converts a Mode to JSON and to a QVariantMap, and reads it back from JSON in a lenient and a
 * strict way. The lenient reader starts from a default Mode and overwrites just the fields whose
 * values fit. The strict one first checks every field, then passes the same JSON through the
 * lenient reader and puts the example ids back. The field names are spelled out separately in both
 * writers and both readers, so a new field has to be added to all four.
 */
#include "modes/Mode.h"

#include <cmath>

// Gives each example a fresh random id, so two examples with equal texts still compare unequal.
PromptExample PromptExample::make(const QString& input, const QString& output)
{
    return {QUuid::createUuid(), input, output};
}

QString PromptExample::idText() const
{
    // QUuid prints lower-case digits but reads either case, so this text parses back to the same
    // id in fromJSONStrict().
    return id.toString(QUuid::WithoutBraces).toUpper();
}

const Mode& Mode::defaultMode()
{
    // Built on first use from the member initialisers in the header, which are also the fallback
    // values of fromFileText().
    static const Mode mode;
    return mode;
}

namespace {

std::string str(const QString& s)
{
    return s.toStdString();
}

nlohmann::json strings(const QStringList& list)
{
    // Made an array explicitly because a default json value is null: an empty list would be
    // written as null instead of [], and the strict reader would reject it. The examples in
    // toJSON() start the same way for the same reason.
    nlohmann::json array = nlohmann::json::array();
    for (const QString& s : list)
        array.push_back(str(s));
    return array;
}

// get() throws when the value is not a string, so callers test is_string() first.
QString q(const nlohmann::json& v)
{
    return QString::fromStdString(v.get<std::string>());
}

// A value taken as text: strings unchanged, booleans and numbers written out, else "".
QString textOf(const nlohmann::json* v)
{
    // Accepts the null pointer that member() gives for a missing key, so callers can pass its
    // result straight in.
    if (!v)
        return QString();
    if (v->is_string())
        return q(*v);
    if (v->is_boolean())
        return v->get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    if (v->is_number_integer())
        return QString::number(v->get<qint64>());
    if (v->is_number_unsigned())
        return QString::number(v->get<quint64>());
    // dump() keeps the mark of a floating-point number: 2.0 becomes "2.0", not "2".
    if (v->is_number_float())
        return QString::fromStdString(v->dump());
    return QString();
}

// The pointer leads into object and is valid only while that object lives and keeps the entry. A
// JSON null counts as present and gives a non-null pointer.
const nlohmann::json* member(const nlohmann::json& object, const char* key)
{
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

} // namespace

nlohmann::json Mode::toJSON() const
{
    nlohmann::json examples = nlohmann::json::array();
    for (const PromptExample& e : promptExamples)
        examples.push_back({{"id", str(e.idText())}, {"input", str(e.input)}, {"output", str(e.output)}});
    // nlohmann::json keeps object members sorted by name, so the order here does not set the order
    // in the file.
    return nlohmann::json{
        {"key", str(key)},
        {"name", str(name)},
        {"description", str(description)},
        {"voiceModelID", str(voiceModelID)},
        {"language", str(language)},
        {"translateToEnglish", translateToEnglish},
        {"literalPunctuation", literalPunctuation},
        {"realtimeOutput", realtimeOutput},
        {"languageModelEnabled", languageModelEnabled},
        {"languageModelID", str(languageModelID)},
        {"prompt", str(prompt)},
        {"promptExamples", examples},
        {"contextTemplate", str(contextTemplate)},
        {"useSystemAudio", useSystemAudio},
        {"diarize", diarize},
        {"adjustOutputVolume", adjustOutputVolume},
        {"contextFromSelection", contextFromSelection},
        {"contextFromClipboard", contextFromClipboard},
        {"contextFromActiveApplication", contextFromActiveApplication},
        {"activationApps", strings(activationApps)},
        {"activationSites", strings(activationSites)},
        {"version", version},
    };
}

std::optional<Mode> Mode::fromFileText(const QByteArray& text)
{
    // The last argument turns exceptions off: broken or empty text gives a discarded value, which
    // is not an object and so fails the next check.
    const nlohmann::json json = nlohmann::json::parse(text.constData(), text.constData() + text.size(), nullptr, false);
    if (!json.is_object())
        return std::nullopt;
    // The one member that must exist: {"key": "a"} alone is a complete mode with defaults
    // everywhere else.
    const nlohmann::json* keyValue = member(json, "key");
    if (!keyValue || !keyValue->is_string())
        return std::nullopt;

    Mode mode;
    // These readers leave the field untouched when the member is missing or has another type,
    // which is how the default survives.
    auto readString = [&](const char* key, QString& field) {
        if (const auto* v = member(json, key); v && v->is_string())
            field = q(*v);
    };
    auto readBool = [&](const char* key, bool& field) {
        if (const auto* v = member(json, key); v && v->is_boolean())
            field = v->get<bool>();
    };
    auto readList = [&](const char* key, QStringList& field) {
        if (const auto* v = member(json, key); v && v->is_array()) {
            // Once the value is an array it replaces the default list, and no element is skipped:
            // ["a", 3, null] gives "a", "3" and "".
            field.clear();
            for (const auto& item : *v)
                field.append(textOf(&item));
        }
    };
    readString("key", mode.key);
    readString("name", mode.name);
    readString("description", mode.description);
    readString("voiceModelID", mode.voiceModelID);
    readString("language", mode.language);
    readBool("translateToEnglish", mode.translateToEnglish);
    readBool("literalPunctuation", mode.literalPunctuation);
    readBool("realtimeOutput", mode.realtimeOutput);
    readBool("languageModelEnabled", mode.languageModelEnabled);
    readString("languageModelID", mode.languageModelID);
    readString("prompt", mode.prompt);
    if (const auto* v = member(json, "promptExamples"); v && v->is_array()) {
        for (const auto& item : *v) {
            // An id in the file is ignored and a new one made. An item that is not an object still
            // yields an example with two empty texts, so the count matches the array.
            const bool object = item.is_object();
            mode.promptExamples.append(PromptExample::make(textOf(object ? member(item, "input") : nullptr),
                                                           textOf(object ? member(item, "output") : nullptr)));
        }
    }
    readString("contextTemplate", mode.contextTemplate);
    readBool("useSystemAudio", mode.useSystemAudio);
    readBool("diarize", mode.diarize);
    readBool("adjustOutputVolume", mode.adjustOutputVolume);
    readBool("contextFromSelection", mode.contextFromSelection);
    readBool("contextFromClipboard", mode.contextFromClipboard);
    readBool("contextFromActiveApplication", mode.contextFromActiveApplication);
    readList("activationApps", mode.activationApps);
    readList("activationSites", mode.activationSites);
    // Takes more than integers: true gives 1, and 2.9 is cut to 2. A string such as "3" leaves the
    // default of 1.
    if (const auto* v = member(json, "version")) {
        if (v->is_boolean())
            mode.version = v->get<bool>() ? 1 : 0;
        else if (v->is_number_integer() || v->is_number_unsigned())
            mode.version = v->get<qint64>();
        else if (v->is_number_float() && std::isfinite(v->get<double>()))
            mode.version = qint64(v->get<double>());
    }
    return mode;
}

// The first missing or mistyped member rejects the whole mode; members with unknown names are
// ignored and lost.
std::optional<Mode> Mode::fromJSONStrict(const nlohmann::json& json)
{
    if (!json.is_object())
        return std::nullopt;
    static const char* stringKeys[]
        = {"key", "name", "description", "voiceModelID", "language", "languageModelID", "prompt", "contextTemplate"};
    static const char* boolKeys[] = {"translateToEnglish",          "literalPunctuation",   "realtimeOutput",
                                     "languageModelEnabled",        "useSystemAudio",       "diarize",
                                     "adjustOutputVolume",          "contextFromSelection", "contextFromClipboard",
                                     "contextFromActiveApplication"};
    // contains() has to come first, since operator[] on a const json must not be given a missing
    // key.
    for (const char* k : stringKeys)
        if (!json.contains(k) || !json[k].is_string())
            return std::nullopt;
    for (const char* k : boolKeys)
        if (!json.contains(k) || !json[k].is_boolean())
            return std::nullopt;
    for (const char* k : {"activationApps", "activationSites", "promptExamples"}) {
        if (!json.contains(k) || !json[k].is_array())
            return std::nullopt;
    }
    // Elements must be strings already, so the lenient reader's conversion of numbers to text
    // never comes into play here.
    for (const char* k : {"activationApps", "activationSites"})
        for (const auto& item : json[k])
            if (!item.is_string())
                return std::nullopt;
    // Stricter than fromFileText(): 2.0 and true are refused.
    if (!json.contains("version") || !json["version"].is_number_integer())
        return std::nullopt;
    QList<PromptExample> examples;
    for (const auto& e : json["promptExamples"]) {
        if (!e.is_object() || !e.contains("id") || !e["id"].is_string() || !e.contains("input")
            || !e["input"].is_string() || !e.contains("output") || !e["output"].is_string())
            return std::nullopt;
        const QUuid id = QUuid::fromString(q(e["id"]));
        // fromString() gives a null id for text it cannot read; one such example rejects the whole
        // mode.
        if (id.isNull())
            return std::nullopt;
        examples.append({id, q(e["input"]), q(e["output"])});
    }
    // The optional holds a value here, because an object with a string "key" is all the lenient
    // reader asks for and both were checked above.
    Mode mode = *fromFileText(QByteArray::fromStdString(json.dump()));
    // Replaces the examples just read, whose ids are newly made; otherwise decoding the same JSON
    // twice would give unequal modes.
    mode.promptExamples = examples;
    return mode;
}

QVariantMap Mode::toVariantMap() const
{
    // Examples become plain maps, so a reader of the result needs no PromptExample type; ids have
    // the same text form as in toJSON().
    QVariantList examples;
    for (const PromptExample& e : promptExamples)
        examples.append(QVariantMap{{QStringLiteral("id"), e.idText()},
                                    {QStringLiteral("input"), e.input},
                                    {QStringLiteral("output"), e.output}});
    return {
        {QStringLiteral("key"), key},
        {QStringLiteral("name"), name},
        {QStringLiteral("description"), description},
        {QStringLiteral("voiceModelID"), voiceModelID},
        {QStringLiteral("language"), language},
        {QStringLiteral("translateToEnglish"), translateToEnglish},
        {QStringLiteral("literalPunctuation"), literalPunctuation},
        {QStringLiteral("realtimeOutput"), realtimeOutput},
        {QStringLiteral("languageModelEnabled"), languageModelEnabled},
        {QStringLiteral("languageModelID"), languageModelID},
        {QStringLiteral("prompt"), prompt},
        {QStringLiteral("promptExamples"), examples},
        {QStringLiteral("contextTemplate"), contextTemplate},
        {QStringLiteral("useSystemAudio"), useSystemAudio},
        {QStringLiteral("diarize"), diarize},
        {QStringLiteral("adjustOutputVolume"), adjustOutputVolume},
        {QStringLiteral("contextFromSelection"), contextFromSelection},
        {QStringLiteral("contextFromClipboard"), contextFromClipboard},
        {QStringLiteral("contextFromActiveApplication"), contextFromActiveApplication},
        {QStringLiteral("activationApps"), activationApps},
        {QStringLiteral("activationSites"), activationSites},
        {QStringLiteral("version"), version},
    };
}

bool Mode::addActivationApp(const QString& name)
{
    // The comparison is exact and minds case: with "Editor" listed, "editor" is still added. Lists
    // read from JSON do not pass this check and may hold duplicates.
    if (name.isEmpty() || activationApps.contains(name))
        return false;
    activationApps.append(name);
    return true;
}
