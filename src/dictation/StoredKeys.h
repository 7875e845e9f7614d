#pragma once

#include "models/Model.h"

#include <QObject>
#include <functional>

class ModelManager;

// A custom cloud model's key lives in the keychain, which answers some time after launch;
// a model copied before it answered has none. then gets the model with the key stored
// for it, once the keys have been read; nothing runs when context is gone.
void withStoredKey(ModelManager& models, QObject* context, Model model, std::function<void(const Model&)> then);

// The model's own API key, trimmed; empty when it has none.
QString ownKey(const Model& model);
