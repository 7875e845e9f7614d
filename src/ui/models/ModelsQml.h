#pragma once

class QQmlEngine;

namespace ModelsQml {
// Prepares an engine for Sayloft.Models (and the kit beneath it).
void prepareEngine(QQmlEngine& engine);
} // namespace ModelsQml
