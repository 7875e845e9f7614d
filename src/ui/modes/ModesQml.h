#pragma once

class QQmlEngine;

// Prepares a QML engine for Sayloft.Modes (and the kit beneath it). The views:
// ModesView (the modes tab; required modeManager, modelManager), ModelDownloadView
// (required modelManager, modelID; the "Download model" window's content).
namespace ModesQml {
void prepareEngine(QQmlEngine& engine);
}
