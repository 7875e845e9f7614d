#pragma once

#include "models/Model.h"

#include <QList>

// The provider-side models offered when a custom cloud model is added, in picker order.
const QList<ModelID>& openAIModelIDs();
const QList<ModelID>& anthropicModelIDs();
const QList<ModelID>& groqModelIDs();

// The list for a provider id; "ollama" gives the names read from the local server.
QList<ModelID> providerModels(const QString& providerID, const QList<ModelID>& ollamaModels);
