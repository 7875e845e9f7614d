/*
 * Turns models and languages into picker options and answers the language questions the mode
 * editors share. The model lists come from the ModelManager passed in, while the live-streaming
 * answer comes from a catalogue held here and so needs no manager. languageChoices uses that
 * answer to pick between the two language tables.
 */
#include "ui/modes/EditorSupport.h"

#include "engines/Language.h"
#include "models/ModelCatalogue.h"
#include "models/ModelManager.h"

namespace modeseditor {

DownloadScan scanOf(ModelManager* models)
{
    // Calls done before it returns, even without a manager, so a waiting editor is released. The
    // raw pointer must still be valid when the scan is run.
    return [models](QObject*, std::function<void()> done) {
        if (models)
            models->refreshDownloadState();
        done();
    };
}

QList<Choice> modelChoices(const QList<Model>& models)
{
    QList<Choice> choices;
    for (const Model& m : models)
        choices.append({m.id, m.displayName()});
    return choices;
}

QList<Choice> voiceModelChoices(ModelManager* models)
{
    return models ? modelChoices(models->availableVoiceModels(true)) : QList<Choice>();
}

QList<Choice> languageModelChoices(ModelManager* models)
{
    return models ? modelChoices(models->availableLanguageModels(true)) : QList<Choice>();
}

bool streamsLive(const QString& voiceModelID)
{
    // Built once, on the first call; an id it does not know counts as not streaming.
    static const ModelCatalogue catalogue;
    const std::optional<Model> model = catalogue.find(voiceModelID);
    return model && model->streamsLive();
}

QList<Choice> languageChoices(const QString& voiceModelID)
{
    QList<Choice> choices;
    const auto& list = streamsLive(voiceModelID) ? Language::realtimeLanguages() : Language::allLanguages();
    for (const Language& l : list)
        choices.append({l.id, l.name});
    return choices;
}

namespace {
bool contains(const std::vector<Language>& list, const QString& code)
{
    for (const Language& l : list)
        if (l.id == code)
            return true;
    return false;
}
} // namespace

bool isInAllLanguages(const QString& code)
{
    return contains(Language::allLanguages(), code);
}
bool isInRealtimeLanguages(const QString& code)
{
    return contains(Language::realtimeLanguages(), code);
}

} // namespace modeseditor
