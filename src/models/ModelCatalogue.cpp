/*
 * Gathers the built-in models into three lists once, in the constructor, and answers both lookups
 * with a linear scan that returns a copy of the first match, or nullopt when none matches.
 */
#include "models/ModelCatalogue.h"

ModelCatalogue::ModelCatalogue()
{
    voiceModels_ = cloudVoiceModels() + localVoiceModels();
    languageModels_ = cloudLanguageModels() + localLanguageModels();
    allModels_ = voiceModels_ + languageModels_ + QList<Model>{Model::vadV1(), Model::segV1(), Model::embV1()};
}

std::optional<Model> ModelCatalogue::find(const QString& id) const
{
    for (const Model& m : allModels_)
        if (m.id == id)
            return m;
    return std::nullopt;
}

std::optional<Model> ModelCatalogue::findByFileName(const QString& fileName) const
{
    for (const Model& m : allModels_)
        if (m.fileName() == fileName)
            return m;
    return std::nullopt;
}
