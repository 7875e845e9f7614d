#pragma once

#include "platform/alerts/AlertPresenter.h"

#include <QString>
#include <optional>

// Modal alerts through the current AlertPresenter. showErrorAlert/showInfoAlert may be called
// from any thread (they run on the main thread); confirmCancelRecording runs on the main
// thread and blocks.
void showErrorAlert(const QString& title, const std::optional<QString>& message = std::nullopt);
void showInfoAlert(const QString& title, const std::optional<QString>& message = std::nullopt);
bool confirmCancelRecording();
