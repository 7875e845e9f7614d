#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>
#include <optional>

// One text replacement applied to every transcript.
struct Replacement {
    QString id;
    QString original;
    QString with;

    // A new replacement with a fresh upper-case UUID.
    static Replacement make(const QString& original, const QString& with);
    bool operator==(const Replacement&) const = default;
};

// Content of settings/settings.json.
struct Settings {
    QStringList vocabulary;
    QList<Replacement> replacements;

    // A vocabulary of the product's name and no replacements.
    static Settings builtIn();
    bool operator==(const Settings&) const = default;

    // Lenient reading: a key that is missing or of the wrong kind reads as empty.
    static Settings fromJSON(const nlohmann::json& json);
    nlohmann::json toJSON() const;
};

// Keeps the vocabulary and the replacements and their file. Main thread only.
class SettingsManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(QStringList vocabulary READ vocabulary NOTIFY activeSettingsChanged)
    // True while the lists in memory differ from what the last save left on disk.
    Q_PROPERTY(bool hasUnsavedChanges READ hasUnsavedChanges NOTIFY hasUnsavedChangesChanged)
    // Why the last save failed, for the user; empty after a save that wrote the file.
    Q_PROPERTY(QString lastSaveError READ lastSaveError NOTIFY hasUnsavedChangesChanged)
public:
    explicit SettingsManager(QObject* parent = nullptr);

    const Settings& activeSettings() const { return active_; }
    void setActiveSettings(const Settings& settings);

    QStringList vocabulary() const { return active_.vocabulary; }
    bool hasUnsavedChanges() const { return unsaved_; }
    QString lastSaveError() const { return lastSaveError_; }

    // Reads the file once at launch; writes the built-in settings when there is none.
    // A file that does not hold a JSON object is copied to settings.json.bak first.
    Q_INVOKABLE void load();
    // Writes both lists and makes them active. False when the file could not be
    // written: the lists are active all the same but marked unsaved.
    bool save(const QStringList& vocabulary, const QList<Replacement>& replacements);
    Q_INVOKABLE bool removeVocabularyWord(const QString& word);
    // Like save, but a failed write leaves the active lists as they were (the caller keeps
    // the edit and shows lastSaveError). True when written.
    bool trySave(const QStringList& vocabulary, const QList<Replacement>& replacements);
    std::optional<QString> settingsFilePath() const;

signals:
    void activeSettingsChanged();
    void hasUnsavedChangesChanged();

private:
    void setUnsaved(bool unsaved);

    Settings active_ = Settings::builtIn();
    bool unsaved_ = false;
    QString lastSaveError_;
};
