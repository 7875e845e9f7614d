#pragma once

#include "models/Model.h"
#include "modes/Mode.h"
#include "modes/ModeContextSource.h"
#include "modes/ModeListModel.h"
#include "modes/PromptAssembly.h"

#include <QHash>
#include <QObject>
#include <functional>
#include <optional>

class ModelManager;

// The outcome of writing a mode: callers show "Saved" only when ok().
struct ModeSaveResult {
    QString error;
    bool ok() const { return error.isEmpty(); }
};

// Knows the user's modes (one file each in the modes folder), the active mode, the
// built-in templates and the Loft Mode; switches modes by application or website and
// assembles the prompts of the language model. Main thread only.
class ModeManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString activeModeKey READ activeModeKey NOTIFY activeModeKeyChanged)
    Q_PROPERTY(QString loftModeKey READ loftModeKey CONSTANT)
    Q_PROPERTY(ModeListModel* modeList READ modeList CONSTANT)
    Q_PROPERTY(ModeTemplateListModel* templateList READ templateList CONSTANT)
public:
    // None of the sources is owned; each must outlive the manager (or be null).
    ModeManager(ModelManager* modelManager, ModeContextSource* context, ClipboardTextSource* clipboard,
                QObject* parent = nullptr);

    ModelManager* modelManager() const { return modelManager_; }
    ModeContextSource* contextSource() const { return context_; }
    ClipboardTextSource* clipboardSource() const { return clipboard_; }

    static QString loftModeKey();
    QString activeModeKey() const;
    bool isLoftModeActive();
    Mode loftMode() const;
    const QList<Mode>& templateModes() const { return templateModes_; }
    // The modes and the templates as list models for views (owned by the manager).
    ModeListModel* modeList();
    ModeTemplateListModel* templateList();
    void loadTemplateModes();

    // The active mode; the default mode stands in when its file is missing or unreadable.
    Mode activeMode();
    std::optional<Model> activeVoiceModel();
    std::optional<Model> activeLanguageModel();
    Model activeVoiceModelOrDefault();
    // The listed modes, sorted by key (cached until the next save or delete).
    QList<Mode> modes();
    Q_INVOKABLE void reloadModes();

    std::optional<Mode> modeForApp(const QString& applicationName);
    std::optional<Mode> modeForURL(const QString& address);
    Model recommendedVoiceModel();

    void setActiveMode(const QString& key, bool notify);
    // Activates key only when it names a listed mode (deeplinks); false otherwise.
    Q_INVOKABLE bool activateListedMode(const QString& key);

    Mode createMode(const QString& name);
    Mode createModeFromTemplate(const Mode& templateMode);
    QString uniqueModeKey(const QString& name);
    void createDefaultMode();
    void migrateModes();

    // Mode files.
    std::optional<QString> modeFilePath(const QString& key) const; // none when key is not a safe file name
    ModeSaveResult saveMode(const Mode& mode);
    Q_INVOKABLE void deleteMode(const QString& key);
    std::optional<Mode> readMode(const QString& key);
    std::optional<Mode> readModeFile(const QString& path);
    QList<Mode> loadModesFromDisk();
    int diskListingCount() const { return diskListings_; }

    // Prompt assembly over the given mode (a dictation's own, fixed at its start; the pure
    // functions are in PromptAssembly.h). done runs later on the main thread with the
    // assembled prompt.
    void buildPrompt(const Mode& mode, const QString& prompt, const QString& userMessage, const QString& clipboardText,
                     const QString& selectedText, std::function<void(const QString&)> done);
    QString applyModelPromptTemplate(const Mode& mode, const QString& prompt, const QList<PromptExample>& examples,
                                     const QString& input) const;
    static QString formatExample(const PromptExample& example, const QString& layout);
    // The answer between the response tags. While streaming, a tag that has only partly
    // arrived is hidden; a final answer keeps every character it has.
    enum class ResponsePhase { streaming, final };
    static QString extractResponseContent(const QString& text, ResponsePhase phase);

    // The processor the program was built for decides the recommended voice model.
    enum class ProcessorFamily { x86_64, other };
    static ProcessorFamily processorFamily();
    static void setProcessorFamilyForTesting(std::optional<ProcessorFamily> family);

signals:
    void activeModeKeyChanged();

private:
    struct ListedMode {
        Mode mode;
        QString path;
    };
    QList<ListedMode> listModeFiles();
    QString modesFolder() const;
    // The front application's description for a prompt (empty when not wanted or none),
    // handed to done later on the main thread.
    void readApplicationContext(bool wanted, std::function<void(const QString&)> done);
    std::optional<QString> writeModeFile(const Mode& mode, const QString& path);
    // Copies <key>.json to <key>.json.bak when it does not hold the mode key; the error
    // when that copy cannot be made.
    std::optional<QString> keepUnreadableFile(const QString& path, const QString& key);

    ModelManager* modelManager_;
    ModeContextSource* context_;
    ClipboardTextSource* clipboard_;
    std::optional<Mode> cachedActiveMode_;
    std::optional<QList<Mode>> cachedModes_;
    QList<Mode> templateModes_;
    ModeListModel* modeList_ = nullptr;
    ModeTemplateListModel* templateList_ = nullptr;
    QHash<QString, QString> modeFiles_; // key -> the file it was listed from
    bool listing_ = false;
    int diskListings_ = 0;
};
