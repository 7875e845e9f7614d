/*
 * Defers work until the stored API keys have been read, then hands on the model with its current
 * key.
 */
#include "dictation/StoredKeys.h"

#include "models/ModelManager.h"

void withStoredKey(ModelManager& models, QObject* context, Model model, std::function<void(const Model&)> then)
{
    ModelManager* manager = &models;
    manager->whenKeysRead(context, [manager, model = std::move(model), then = std::move(then)]() mutable {
        // A model the manager no longer knows keeps the key it came with.
        if (const std::optional<Model> stored = manager->model(model.id))
            model.APIKey = stored->APIKey;
        then(model);
    });
}

QString ownKey(const Model& model)
{
    return model.APIKey.value_or(QString()).trimmed();
}
