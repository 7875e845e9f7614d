/*
 * Holds the vocabulary and the text replacements in memory and mirrors them to one JSON file. load
 * fills the active lists from that file. An edit goes through save, which writes first and then
 * makes the new lists active, or through trySave, which takes them back when the write fails.
 * Reading is tolerant: odd entries become text or empty strings rather than errors.
 */
#include "settings/SettingsManager.h"

#include "core/FileUtilities.h"
#include "settings/AppFolders.h"
#include "core/Logging.h"
#include "core/Notifications.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

namespace {

// Both checks come before get, which throws on a value that is not a string.
QString stringOrEmpty(const nlohmann::json& object, const char* key)
{
    if (!object.is_object())
        return {};
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return {};
    return QString::fromStdString(it->get<std::string>());
}

// Numbers and booleans turn into their JSON text, so 42 gives "42" and true gives "true". Null,
// arrays and objects give an empty string.
QString wordFromJSON(const nlohmann::json& value)
{
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    if (value.is_number() || value.is_boolean())
        return QString::fromStdString(value.dump());
    return {};
}

} // namespace

// The id is new on each call, so two replacements made from the same texts do not compare equal.
Replacement Replacement::make(const QString& original, const QString& with)
{
    return {QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(), original, with};
}

Settings Settings::builtIn()
{
    return {QStringList{QStringLiteral("sayloft")}, {}};
}

Settings Settings::fromJSON(const nlohmann::json& json)
{
    Settings settings;
    if (!json.is_object())
        return settings;
    if (const auto it = json.find("replacements"); it != json.end() && it->is_array()) {
        // An element that is not an object still adds a replacement, with all three texts empty,
        // so the list keeps the length of the array.
        for (const auto& element : *it)
            settings.replacements.append(
                {stringOrEmpty(element, "id"), stringOrEmpty(element, "original"), stringOrEmpty(element, "with")});
    }
    if (const auto it = json.find("vocabulary"); it != json.end() && it->is_array()) {
        for (const auto& element : *it)
            settings.vocabulary.append(wordFromJSON(element));
    }
    return settings;
}

nlohmann::json Settings::toJSON() const
{
    // Starting from array() makes an empty list come out as [] rather than null.
    nlohmann::json replacementsJSON = nlohmann::json::array();
    for (const Replacement& r : replacements)
        replacementsJSON.push_back(
            {{"id", r.id.toStdString()}, {"original", r.original.toStdString()}, {"with", r.with.toStdString()}});
    nlohmann::json vocabularyJSON = nlohmann::json::array();
    for (const QString& word : vocabulary)
        vocabularyJSON.push_back(word.toStdString());
    // A braced list whose items are all pairs led by a string becomes a JSON object, here with two
    // keys. fromJSON reads the same names, so a rename must be made in both.
    return {{"replacements", std::move(replacementsJSON)}, {"vocabulary", std::move(vocabularyJSON)}};
}

SettingsManager::SettingsManager(QObject* parent)
    : QObject(parent)
{
}

// Emits on each call, even for equal content, and writes nothing to disk.
void SettingsManager::setActiveSettings(const Settings& settings)
{
    active_ = settings;
    emit activeSettingsChanged();
}

std::optional<QString> SettingsManager::settingsFilePath() const
{
    return QDir(appSubfolderPath(QStringLiteral("settings"))).filePath(QStringLiteral("settings.json"));
}

void SettingsManager::load()
{
    const auto url = settingsFilePath();
    if (!url)
        return;
    if (!QFileInfo::exists(*url)) {
        const Settings builtIn = Settings::builtIn();
        // save also makes the built-in lists active, so the first launch needs no further step.
        save(builtIn.vocabulary, builtIn.replacements);
        return;
    }
    QFile file(*url);
    if (!file.open(QIODevice::ReadOnly)) {
        qCCritical(lcSettings).noquote() << QStringLiteral("Error parsing settings metadata: ") + file.errorString();
        // The file could not be read, so it is left untouched and only the lists in memory fall
        // back to the built-in ones.
        setActiveSettings(Settings::builtIn());
        return;
    }
    const QByteArray bytes = file.readAll();
    file.close();

    // The last argument turns exceptions off: malformed or empty text gives a discarded value,
    // which fails the is_object test below.
    const nlohmann::json json = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (!json.is_object()) {
        // The lists read as empty and the next save replaces the file: keep what it held.
        const QString backup = *url + QStringLiteral(".bak");
        if (const auto error = writeFileAtomically(backup, bytes))
            qCCritical(lcSettings).noquote()
                << QStringLiteral("Settings file is not a JSON object and could not be backed up: ") + error->message;
        else
            qCCritical(lcSettings).noquote()
                << QStringLiteral("Settings file is not a JSON object; kept a copy at ") + backup;
    }
    setActiveSettings(Settings::fromJSON(json));
    setUnsaved(false);
}

bool SettingsManager::save(const QStringList& vocabulary, const QList<Replacement>& replacements)
{
    const auto url = settingsFilePath();
    if (!url) {
        qCCritical(lcSettings).noquote() << "Could not find settings file URL";
        lastSaveError_ = QStringLiteral("Could not find the settings file.");
        emit hasUnsavedChangesChanged();
        return false;
    }
    const Settings settings{vocabulary, replacements};
    const auto error = writeJSON(settings.toJSON(), *url);
    if (error)
        qCCritical(lcSettings).noquote() << "Could not save settings to file:" << error->message;
    const QString errorText = error ? QStringLiteral("Could not save settings to file: ") + error->message : QString();
    if (errorText != lastSaveError_) {
        lastSaveError_ = errorText;
        // lastSaveError shares its signal with the unsaved flag. If the flag is about to change,
        // setUnsaved emits below; if not, the new text has to be announced here. A second failure
        // with another cause keeps the flag at true and emits here, while the first failure after
        // a good save emits in setUnsaved.
        if (unsaved_ == error.has_value())
            emit hasUnsavedChangesChanged();
    }
    // The edit stays in force either way; only a written file counts as saved.
    setActiveSettings(settings);
    setUnsaved(error.has_value());
    if (error)
        return false;
    // Sent only for a written file, and last, so that listeners already find the new lists and a
    // cleared flag.
    emit Notifications::hub().settingsUpdated();
    return true;
}

bool SettingsManager::trySave(const QStringList& vocabulary, const QList<Replacement>& replacements)
{
    // A copy is needed because save replaces the active lists even when the write fails. Views
    // then see two changes, to the new lists and back, while lastSaveError keeps the cause.
    const Settings before = active_;
    const bool wasUnsaved = unsaved_;
    if (save(vocabulary, replacements))
        return true;
    setActiveSettings(before);
    setUnsaved(wasUnsaved);
    return false;
}

// Removes each exact, case-sensitive match, and saves even if there was none. On false the word is
// gone from memory but the write did not succeed.
bool SettingsManager::removeVocabularyWord(const QString& word)
{
    Settings settings = active_;
    settings.vocabulary.removeAll(word);
    return save(settings.vocabulary, settings.replacements);
}

void SettingsManager::setUnsaved(bool unsaved)
{
    if (unsaved_ == unsaved)
        return;
    unsaved_ = unsaved;
    emit hasUnsavedChangesChanged();
}
