/*
 * Keeps modes as JSON files in one folder and tracks which one is active. A listing scans the
 * folder, upgrades version 1 files, settles duplicate keys, adds the Loft mode when it is enabled
 * and sorts by key; it also records the file of each key, because a file need not be named after
 * its key. The list and the active mode are cached, while the active key itself lives in the user
 * defaults. A successful save updates both caches before it notifies, so listeners that read back
 * get the saved mode.
 */
#include "modes/ModeManager.h"

#include "core/CrashReporter.h"
#include "core/FileUtilities.h"
#include "settings/AppFolders.h"
#include "core/Logging.h"
#include "core/Notifications.h"
#include "models/ModelFiles.h"
#include "models/ModelManager.h"
#include "modes/ModeTemplates.h"
#include "settings/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <algorithm>

namespace {

// While set, this replaces the build-time answer of processorFamily() for the whole process;
// nullopt restores it.
std::optional<ModeManager::ProcessorFamily> processorOverride;

bool keyLess(const Mode& a, const Mode& b)
{
    // Comparing the strings directly would go by UTF-16 unit: U+1F600 starts with the unit 0xD83D
    // and would sort before U+FF21, although its code point is higher.
    return a.key.toUcs4() < b.key.toUcs4(); // by code point
}

// A name turned into a key that can be a file name.
QString sanitizedKey(const QString& name)
{
    QString key;
    for (QChar c : name.toLower()) {
        const bool plain
            = c.isLetterOrNumber() || c == QLatin1Char(' ') || c == QLatin1Char('-') || c == QLatin1Char('_');
        // A dot is kept only after some other character, so a key neither starts with a dot nor
        // contains two in a row: "a..b" becomes "a.-b" and "../x" becomes "-.-x".
        const bool dot = c == QLatin1Char('.') && !key.isEmpty() && !key.endsWith(QLatin1Char('.'));
        key += (plain || dot) ? c : QLatin1Char('-');
    }
    key = key.left(100);
    // Spaces pass the loop unchanged, so a name of spaces alone would give a blank key, as would
    // an empty name.
    if (key.trimmed().isEmpty())
        key = QStringLiteral("mode");
    return key;
}

QString randomLetters(int count)
{
    static const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    QString s;
    for (int i = 0; i < count; ++i)
        s += letters.at(int(QRandomGenerator::global()->bounded(letters.size())));
    return s;
}

} // namespace

ModeManager::ModeManager(ModelManager* modelManager, ModeContextSource* context, ClipboardTextSource* clipboard,
                         QObject* parent)
    : QObject(parent)
    , modelManager_(modelManager)
    , context_(context)
    , clipboard_(clipboard)
{
    loadTemplateModes();
}

QString ModeManager::loftModeKey()
{
    return loftPrompt().id;
}

QString ModeManager::activeModeKey() const
{
    // Read from the user defaults at each call, which lets activeMode() notice a changed key by
    // comparing it with its cached mode.
    return UserDefaults::current().stringValue(SettingsKey::activeModeKey);
}

bool ModeManager::isLoftModeActive()
{
    return activeMode().key == loftModeKey();
}

Mode ModeManager::loftMode() const
{
    // Assembled from built-in text and the current settings at each call. This mode has no file,
    // so its model and language choices come from the defaults.
    const UserDefaults& defaults = UserDefaults::current();
    Mode m;
    m.key = loftModeKey();
    m.name = QStringLiteral("Loft");
    m.description = QString();
    m.voiceModelID = defaults.stringValue(SettingsKey::loftModeVoiceModelID);
    m.language = defaults.stringValue(SettingsKey::loftModeLanguage);
    m.languageModelID = defaults.stringValue(SettingsKey::loftModeLanguageModelID);
    m.languageModelEnabled = true;
    m.prompt = loftPrompt().content;
    m.promptExamples = loftPrompt().examples;
    m.contextTemplate = QString();
    m.adjustOutputVolume = true;
    m.contextFromSelection = true;
    m.contextFromClipboard = true;
    m.contextFromActiveApplication = true;
    m.version = 1;
    return m;
}

void ModeManager::loadTemplateModes()
{
    // Cleared first, so that a repeated call does not list the templates twice.
    templateModes_.clear();
    for (const ModeConfiguration& t : modeTemplates()) {
        Mode m;
        // Lower case with dashes for spaces: "Meeting Notes" becomes "meeting-notes". This key
        // only identifies the template; createModeFromTemplate() gives the new mode a key of its
        // own.
        m.key = t.name.toLower().replace(QLatin1Char(' '), QLatin1Char('-'));
        m.name = t.name;
        m.description = t.description;
        m.realtimeOutput = t.realtimeOutput;
        m.prompt = t.prompt;
        m.promptExamples = t.promptExamples;
        m.useSystemAudio = t.useSystemAudio;
        templateModes_.append(m);
    }
}

ModeListModel* ModeManager::modeList()
{
    // Created on first use and parented to the manager, which deletes it. The property is declared
    // CONSTANT, so the pointer must stay the same once handed out.
    if (!modeList_)
        modeList_ = new ModeListModel(this, this);
    return modeList_;
}

ModeTemplateListModel* ModeManager::templateList()
{
    // The model gets the templates as they are at this first call; loadTemplateModes() does not
    // update an existing list model.
    if (!templateList_)
        templateList_ = new ModeTemplateListModel(templateModes_, this);
    return templateList_;
}

// --- active mode

Mode ModeManager::activeMode()
{
    const QString key = activeModeKey();
    // The cache counts only while its key equals the stored one. If the default mode stood in for
    // a missing file and has a different key, the next call tries the file again.
    if (cachedActiveMode_ && cachedActiveMode_->key == key)
        return *cachedActiveMode_;
    const Mode mode = readMode(key).value_or(Mode::defaultMode());
    cachedActiveMode_ = mode;
    return mode;
}

std::optional<Model> ModeManager::activeVoiceModel()
{
    return modelManager_ ? modelManager_->voiceModel(activeMode().voiceModelID) : std::nullopt;
}

std::optional<Model> ModeManager::activeLanguageModel()
{
    return modelManager_ ? modelManager_->languageModel(activeMode().languageModelID) : std::nullopt;
}

Model ModeManager::activeVoiceModelOrDefault()
{
    if (auto model = activeVoiceModel())
        return *model;
    qCCritical(lcModes).noquote() << QStringLiteral("Could not find selected model for active mode ")
            + activeMode().voiceModelID;
    return Model::small();
}

QList<Mode> ModeManager::modes()
{
    // The optional separates "not read yet" from "read and found empty", so an empty result is not
    // scanned for again at each call.
    if (!cachedModes_)
        cachedModes_ = loadModesFromDisk();
    return *cachedModes_;
}

void ModeManager::reloadModes()
{
    cachedModes_.reset();
    cachedModes_ = loadModesFromDisk();
    // This is the key of the mode in effect, which is the default mode's when the stored key has
    // no readable file and no cached mode.
    const QString activeKey = activeMode().key;
    for (const Mode& m : *cachedModes_) {
        if (m.key == activeKey) {
            // Called even though the key stays the same: it drops the cached active mode, so an
            // edited file is read again, and it tells the listeners.
            setActiveMode(activeKey, true);
            return;
        }
    }
    // The active mode is no longer listed, so the first by key takes over. With no modes at all
    // the stored key becomes empty, and activeMode() falls back to the default mode.
    setActiveMode(cachedModes_->isEmpty() ? QString() : cachedModes_->first().key, true);
}

std::optional<Mode> ModeManager::modeForApp(const QString& applicationName)
{
    // When several modes name the application, the first in key order wins.
    for (const Mode& m : modes())
        if (m.activationApps.contains(applicationName))
            return m;
    return std::nullopt;
}

std::optional<Mode> ModeManager::modeForURL(const QString& address)
{
    for (const Mode& m : modes())
        for (const QString& site : m.activationSites)
            if (!site.trimmed().isEmpty() && address.contains(site)) // a blank entry is in every address
                return m;
    return std::nullopt;
}

ModeManager::ProcessorFamily ModeManager::processorFamily()
{
    if (processorOverride)
        return *processorOverride;
#if defined(__x86_64__) || defined(_M_X64) || defined(__i386__) || defined(_M_IX86)
    return ProcessorFamily::x86_64;
#else
    return ProcessorFamily::other;
#endif
}

void ModeManager::setProcessorFamilyForTesting(std::optional<ProcessorFamily> family)
{
    processorOverride = family;
}

Model ModeManager::recommendedVoiceModel()
{
    const bool english = activeMode().language == QLatin1String("en");
    if (processorFamily() == ProcessorFamily::x86_64)
        return english ? Model::baseEn() : Model::base();
    return english ? Model::smallEn() : Model::small();
}

void ModeManager::setActiveMode(const QString& key, bool notify)
{
    // The key is stored and the cache dropped before any signal, so a slot that calls activeMode()
    // gets the new mode. The key is not checked here; activateListedMode() does that for keys from
    // outside. notify affects only the hub, while activeModeKeyChanged is emitted either way.
    UserDefaults::current().setValue(SettingsKey::activeModeKey, key);
    cachedActiveMode_.reset();
    emit activeModeKeyChanged();
    if (notify)
        emit Notifications::hub().modeActiveUpdate(true);
}

bool ModeManager::activateListedMode(const QString& key)
{
    for (const Mode& m : modes()) {
        if (m.key == key) {
            setActiveMode(key, true);
            return true;
        }
    }
    qCCritical(lcModes).noquote() << QStringLiteral("Couldn't find mode (") + key
            + QStringLiteral(") on deeplink switch");
    return false;
}

// --- new modes

Mode ModeManager::createMode(const QString& name)
{
    Mode m;
    // Nothing is written here. The key is free only as of this moment, so the mode has to be saved
    // before another one of the same name is created.
    m.key = uniqueModeKey(name);
    m.name = name;
    const QList<Model> downloaded = modelManager_ ? modelManager_->downloadedLocalVoiceModels() : QList<Model>();
    // The first downloaded local model makes the mode usable at once; with none, the small model
    // is named even though it is not downloaded.
    m.voiceModelID = downloaded.isEmpty() ? Model::small().id : downloaded.first().id;
    return m;
}

Mode ModeManager::createModeFromTemplate(const Mode& templateMode)
{
    Mode m = templateMode;
    // The template's texts and options are kept, but its key and voice model are replaced.
    m.key = uniqueModeKey(templateMode.name);
    const QList<Model> downloaded = modelManager_ ? modelManager_->downloadedLocalVoiceModels() : QList<Model>();
    m.voiceModelID = downloaded.isEmpty() ? Model::small().id : downloaded.first().id;
    return m;
}

QString ModeManager::uniqueModeKey(const QString& name)
{
    const QString candidate = sanitizedKey(name);
    bool taken = false;
    // Reads the folder afresh instead of using the cached list. The keys inside the files count,
    // since a file may hold the candidate key under another file name.
    for (const Mode& m : loadModesFromDisk())
        taken = taken || m.key == candidate;
    // A file that could not be read still holds the name: never write over it.
    if (const auto path = modeFilePath(candidate); path && QFileInfo::exists(*path))
        taken = true;
    if (!taken)
        return candidate;
    // Four letters give 26^4 = 456,976 endings, so a clash with an earlier copy is unlikely.
    return candidate + QLatin1Char('-') + randomLetters(4);
}

void ModeManager::createDefaultMode()
{
    const Mode mode = createMode(QStringLiteral("Default"));
    const ModeSaveResult saved = saveMode(mode);
    if (!saved.ok())
        qCCritical(lcModes).noquote() << QStringLiteral("Could not create the default mode: ") + saved.error;
    // Done even after a failed save: activeMode() then finds no readable file for the key and uses
    // the default mode.
    setActiveMode(mode.key, true);
}

void ModeManager::migrateModes()
{
    // Comes before the model manager test, so a default mode is created without one too. The list
    // includes the Loft mode when that is enabled, and then it is not empty.
    if (loadModesFromDisk().isEmpty())
        createDefaultMode();
    if (!modelManager_)
        return;
    bool changed = false;
    // The listing is a copy, so changing a mode here leaves the caches alone until its file has
    // been written.
    for (ListedMode& listed : listModeFiles()) {
        Mode& mode = listed.mode;
        if (listed.path.isEmpty())
            continue; // the Loft Mode has no file
        QString candidate = mode.voiceModelID;
        // Only candidate changes here. For an English mode that gets past the checks below, newID
        // then differs from the stored ID even if no variant is downloaded, and the file is
        // rewritten.
        if (candidate == Model::deepgramWhisperLarge().id)
            candidate = Model::deepgramNova2().id;
        const auto model = modelManager_->voiceModel(candidate);
        if (!model)
            continue;
        // Only modes set to "en" can move to an English variant; English-only models and the large
        // model stay as they are.
        if (mode.language != QLatin1String("en") || model->isEnglishOnly() || model->id == Model::large().id)
            continue;
        QString newID = candidate;
        const Model english = modelManager_->englishVariant(*model);
        // The English variant is preferred, then the model whose ID adds "-distil". Each is taken
        // only if already downloaded, so the switch to a variant needs no download.
        if (modelManager_->isDownloaded(english)) {
            newID = english.id;
        } else if (const auto distil = modelManager_->voiceModel(model->id + QStringLiteral("-distil"));
                   distil && modelManager_->isDownloaded(*distil)) {
            newID = distil->id;
        }
        if (newID == mode.voiceModelID)
            continue;
        mode.voiceModelID = newID;
        // Written to the listed path rather than through saveMode(), which would use the name made
        // from the key and notify once per mode. After a failed write the caches keep the old
        // model, matching the file.
        if (const auto error = writeModeFile(mode, listed.path)) {
            qCCritical(lcModes).noquote() << QStringLiteral("Could not save Mode to file");
            continue;
        }
        if (mode.key == activeModeKey())
            cachedActiveMode_ = mode;
        changed = true;
    }
    // One notification covers all changed modes, and the old list is dropped before it goes out.
    if (changed) {
        cachedModes_.reset();
        emit Notifications::hub().modeStateUpdated();
    }
}

// --- mode files

QString ModeManager::modesFolder() const
{
    return appSubfolderPath(QStringLiteral("modes"));
}

std::optional<QString> ModeManager::modeFilePath(const QString& key) const
{
    // Keys can come from settings, files or callers, so they are checked before they become part
    // of a path.
    if (!isSafeStoredKey(key))
        return std::nullopt;
    return QDir(modesFolder()).filePath(key + QStringLiteral(".json"));
}

std::optional<QString> ModeManager::writeModeFile(const Mode& mode, const QString& path)
{
    // The returned value is the error text, and nullopt means success; keepUnreadableFile() works
    // the same way.
    if (const auto error = writeJSON(mode.toJSON(), path))
        return error->message;
    return std::nullopt;
}

std::optional<QString> ModeManager::keepUnreadableFile(const QString& path, const QString& key)
{
    QFile file(path);
    if (!file.exists())
        return std::nullopt;
    // A file that exists but cannot be opened cannot be copied either, so the error makes
    // saveMode() stop before overwriting it.
    if (!file.open(QIODevice::ReadOnly)) {
        const QString message = QStringLiteral("The mode file %1 cannot be read: %2").arg(path, file.errorString());
        qCCritical(lcModes).noquote() << message;
        return message;
    }
    const QByteArray bytes = file.readAll();
    file.close();
    if (const auto existing = Mode::fromFileText(bytes); existing && existing->key == key)
        return std::nullopt;
    // Not this mode's file (unparsable, or another key): keep what it held.
    const QString backup = path + QStringLiteral(".bak");
    // The copy must exist before the caller writes over the file, so a failure here stops the
    // save. Its name ends in ".json.bak", which the listing skips because it accepts only names
    // ending in ".json".
    if (const auto error = writeFileAtomically(backup, bytes)) {
        const QString message
            = QStringLiteral("Could not keep a copy of the unreadable mode file %1: %2").arg(path, error->message);
        qCCritical(lcModes).noquote() << message;
        return message;
    }
    qCWarning(lcModes).noquote() << QStringLiteral("The mode file ") + path
            + QStringLiteral(" did not hold this mode; kept a copy at ") + backup;
    return std::nullopt;
}

ModeSaveResult ModeManager::saveMode(const Mode& mode)
{
    // The Loft mode has no file, so saving it only refreshes the caches and notifies; its settings
    // are not written here.
    if (mode.key != loftModeKey()) {
        // The target is named after the key even if the mode was listed from another file. Both
        // files then hold the key, and the listing prefers this one.
        const auto path = modeFilePath(mode.key);
        if (!path) {
            qCCritical(lcModes).noquote() << QStringLiteral("Could not save Mode to file");
            return {QStringLiteral("The mode key \"%1\" cannot be used as a file name.").arg(mode.key)};
        }
        // Must run before the write, which replaces whatever the file held. On an error the method
        // returns with caches unchanged and no notification.
        if (const auto error = keepUnreadableFile(*path, mode.key))
            return {*error};
        if (const auto error = writeModeFile(mode, *path)) {
            qCCritical(lcModes).noquote() << QStringLiteral("Could not save Mode to file");
            return {*error};
        }
    }
    if (mode.key == activeModeKey())
        cachedActiveMode_ = mode;
    cachedModes_.reset();
    emit Notifications::hub().modeStateUpdated();
    return {};
}

void ModeManager::deleteMode(const QString& key)
{
    if (key != loftModeKey()) {
        // The recorded path comes first, since the file may not be named after the key. A mode
        // absent from the last listing falls back to the name made from its key.
        QString path = modeFiles_.value(key);
        if (path.isEmpty()) {
            const auto named = modeFilePath(key);
            if (!named) {
                qCCritical(lcModes).noquote() << QStringLiteral("Refusing to delete the mode file of an invalid key");
                return;
            }
            path = *named;
        }
        deleteFile(path);
        modeFiles_.remove(key);
    }
    if (key == activeModeKey()) {
        // Listed after the file is gone, so the successor is picked from what is left on disk.
        const QList<Mode> remaining = loadModesFromDisk();
        if (!remaining.isEmpty())
            UserDefaults::current().setValue(SettingsKey::activeModeKey, remaining.first().key);
        else
            migrateModes();
        emit activeModeKeyChanged();
    }
    if (cachedActiveMode_ && cachedActiveMode_->key == key)
        cachedActiveMode_.reset();
    cachedModes_.reset();
    emit Notifications::hub().modeStateUpdated();
}

std::optional<Mode> ModeManager::readMode(const QString& key)
{
    // Tested before any path is made, because the Loft mode comes from settings.
    if (key == loftModeKey())
        return loftMode();
    // No mode has been chosen, which is not an error, so nothing is logged, unlike for an invalid
    // key below.
    if (key.isEmpty())
        return std::nullopt;
    const auto path = modeFilePath(key);
    if (!path) {
        qCCritical(lcModes).noquote() << QStringLiteral("Refusing to read a mode with an invalid key");
        return std::nullopt;
    }
    qCDebug(lcModes).noquote() << QStringLiteral("Reading mode file at ") + key;
    return readModeFile(*path);
}

std::optional<Mode> ModeManager::readModeFile(const QString& path)
{
    QFile file(path);
    if (!file.exists()) {
        // A fresh profile has no mode files yet: the default mode stands in.
        qCInfo(lcModes).noquote() << QStringLiteral("No mode file at ") + path;
        return std::nullopt;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        qCCritical(lcModes).noquote() << QStringLiteral("Error parsing mode metadata for mode ") + path
                + QStringLiteral(": ") + file.errorString();
        return std::nullopt;
    }
    auto mode = Mode::fromFileText(file.readAll());
    if (!mode) {
        qCCritical(lcModes).noquote() << QStringLiteral("Error parsing mode metadata for mode ") + path
                + QStringLiteral(": not a JSON object with a string \"key\"");
        return std::nullopt;
    }
    // The key inside the file needs its own check, because saveMode() later makes a file name from
    // it. Whether it matches this file's name is left to the callers.
    if (!isSafeStoredKey(mode->key)) {
        qCCritical(lcModes).noquote() << QStringLiteral("Error parsing mode metadata for mode ") + path
                + QStringLiteral(": its key cannot be used as a file name");
        return std::nullopt;
    }
    return mode;
}

QList<ModeManager::ListedMode> ModeManager::listModeFiles()
{
    // A call made while a listing is running gets the cached modes, or none if the cache was
    // reset. Their paths are still those of the previous listing, as modeFiles_ is refilled only
    // at the end.
    if (listing_) {
        qCCritical(lcModes).noquote() << QStringLiteral("Mode listing re-entered; using the last list");
        QList<ListedMode> last;
        for (const Mode& m : cachedModes_.value_or(QList<Mode>()))
            last.append({m, modeFiles_.value(m.key)});
        return last;
    }
    listing_ = true;
    ++diskListings_;
    QList<ListedMode> listed;
    const QString folder = modesFolder();
    QDir dir(folder);
    // An unreadable folder is reported but does not end the listing, so the Loft mode can still be
    // offered.
    if (!dir.exists() || !QFileInfo(folder).isReadable()) {
        const QString message
            = QStringLiteral("Error fetching modes: the folder ") + folder + QStringLiteral(" cannot be read");
        qCCritical(lcModes).noquote() << message;
        reportError(message);
    } else {
        const bool adjustVolume = UserDefaults::current().boolValue(SettingsKey::adjustOutputVolume);
        // Maps a key to its position in listed. The positions hold because entries are only
        // appended or replaced in this loop, and sorting comes after it.
        QHash<QString, qsizetype> byKey;
        // Sorted by name so that duplicates are met in a fixed order. Folders are included: one
        // named like a mode file reaches readModeFile(), which logs that it cannot be opened.
        for (const QFileInfo& info : dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
            const QString path = info.absoluteFilePath();
            if (!path.endsWith(QLatin1String(".json")))
                continue;
            auto mode = readModeFile(path);
            if (!mode)
                continue;
            if (mode->key == loftModeKey()) {
                qCCritical(lcModes).noquote()
                    << QStringLiteral("Skipping the mode file ") + path + QStringLiteral(": its key is reserved");
                continue;
            }
            if (mode->version == 1) {
                // Bring the file up to date where it came from; no notification, so the
                // listing cannot start itself again.
                mode->adjustOutputVolume = adjustVolume;
                mode->version = 2;
                // If the write fails, the upgraded mode is still used in memory, and the next
                // listing tries again because the file still says version 1.
                if (const auto error = writeModeFile(*mode, path))
                    qCCritical(lcModes).noquote() << QStringLiteral("Could not save Mode to file");
                // Only the file named after the key may refresh the cached active mode, since that
                // is the file readMode() would read.
                if (cachedActiveMode_ && cachedActiveMode_->key == mode->key
                    && info.fileName() == mode->key + QStringLiteral(".json"))
                    cachedActiveMode_ = *mode;
            }
            const bool ownFile = info.fileName() == mode->key + QStringLiteral(".json");
            if (const auto seen = byKey.constFind(mode->key); seen != byKey.cend()) {
                // Two files with one key: the file named after the key wins.
                qCCritical(lcModes).noquote() << QStringLiteral("Two mode files hold the key ") + mode->key
                        + QStringLiteral("; skipping one of them");
                // With a.json and b.json both holding the key "b", a.json is listed first and
                // b.json then takes its place. If neither is named after the key, the first by
                // file name stays.
                if (ownFile)
                    listed[*seen] = {*mode, path};
                continue;
            }
            byKey.insert(mode->key, listed.size());
            listed.append({*mode, path});
        }
    }
    if (UserDefaults::current().boolValue(SettingsKey::loftModeEnabled)) {
        bool present = false;
        for (const ListedMode& l : listed)
            present = present || l.mode.key == loftModeKey();
        // The empty path marks a mode without a file; migrateModes() skips it and modeFiles_
        // leaves it out.
        if (!present)
            listed.append({loftMode(), QString()});
    }
    std::stable_sort(listed.begin(), listed.end(),
                     [](const ListedMode& a, const ListedMode& b) { return keyLess(a.mode, b.mode); });
    // Rebuilt from this listing alone, so keys whose files have vanished do not keep an old path.
    modeFiles_.clear();
    for (const ListedMode& l : listed)
        if (!l.path.isEmpty())
            modeFiles_.insert(l.mode.key, l.path);
    // There is no return between setting the flag and this line; one added there would have to
    // clear it, or later listings would get only cached modes.
    listing_ = false;
    return listed;
}

QList<Mode> ModeManager::loadModesFromDisk()
{
    // Drops the paths and scans anew at each call, without filling cachedModes_; modes() and
    // reloadModes() store the result themselves.
    QList<Mode> result;
    for (const ListedMode& l : listModeFiles())
        result.append(l.mode);
    return result;
}
