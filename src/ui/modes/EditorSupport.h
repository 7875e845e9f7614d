#pragma once

#include "ui/modes/ChoiceListModel.h"

#include <QList>
#include <QObject>
#include <functional>

class ModelManager;
struct Model;

namespace modeseditor {

// Whether the voice model of that id streams its text while the recording runs (and so
// offers live output and the live languages).
bool streamsLive(const QString& voiceModelID);
inline const QString english = QStringLiteral("en");

// The model scan the editors start when they are shown: it calls done (on the main
// thread) once the download state reflects the files on disk.
using DownloadScan = std::function<void(QObject* context, std::function<void()> done)>;
// ModelManager::refreshDownloadState, finished when it returns.
DownloadScan scanOf(ModelManager* models);

QList<Choice> modelChoices(const QList<Model>& models);
QList<Choice> voiceModelChoices(ModelManager* models); // available, cloud included
QList<Choice> languageModelChoices(ModelManager* models); // available, cloud included
// The realtime languages for Nova 2, all languages otherwise.
QList<Choice> languageChoices(const QString& voiceModelID);
bool isInAllLanguages(const QString& code);
bool isInRealtimeLanguages(const QString& code);

} // namespace modeseditor
