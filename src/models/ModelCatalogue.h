#pragma once

#include "models/Model.h"

#include <QList>
#include <optional>

// The built-in catalogue: the voice and language models the program offers, fixed when
// it is built (download addresses follow the host settings of that moment).
class ModelCatalogue {
public:
    ModelCatalogue();

    // Cloud entries of each kind first, then the local ones.
    const QList<Model>& voiceModels() const { return voiceModels_; }
    const QList<Model>& languageModels() const { return languageModels_; }
    // Voice, language and the diarization models.
    const QList<Model>& allModels() const { return allModels_; }

    std::optional<Model> find(const QString& id) const;
    // The catalogue entry whose file has that name.
    std::optional<Model> findByFileName(const QString& fileName) const;

private:
    QList<Model> voiceModels_;
    QList<Model> languageModels_;
    QList<Model> allModels_;
};
