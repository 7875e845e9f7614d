#pragma once

#include <QPoint>
#include <optional>

class QQmlEngine;
class RecordingViewController;
class RecordingWindow;

namespace RecordingQml {
// Prepares an engine for Sayloft.Recording (and the kit beneath it).
void prepareEngine(QQmlEngine& engine);
// Builds the recording window around RecordingView bound to the controller, at the
// stored top-left origin (centred when none or not wholly on screen). The window's
// corner radius follows the minimised flag (24 minimised, 16 otherwise).
RecordingWindow* makeRecordingWindow(QQmlEngine& engine, RecordingViewController* controller,
                                     const std::optional<QPoint>& origin);
} // namespace RecordingQml
