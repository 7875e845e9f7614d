#pragma once

#include <QString>
#include <optional>

class QMessageBox;

// Modal alerts. showErrorAlert/showInfoAlert may be called from any thread (they run on
// the main thread); confirmCancelRecording runs on the main thread and blocks.
void showErrorAlert(const QString& title, const std::optional<QString>& message = std::nullopt);
void showInfoAlert(const QString& title, const std::optional<QString>& message = std::nullopt);
bool confirmCancelRecording();

// Makes a message box an alert as the others are: its texts shown as they are (never read
// as markup) and opened above every other window, clear of the alerts already open.
void prepareAlertBox(QMessageBox& box);

// Where alerts are shown; the default uses QMessageBox, tests install a recorder.
class AlertPresenter {
public:
    enum class Style { critical, informational, warning };
    virtual ~AlertPresenter() = default;
    virtual void show(Style style, const QString& title, const QString& informative) = 0;
    // Returns the index of the button that ended the alert.
    virtual int ask(Style style, const QString& title, const QString& informative, const QStringList& buttons) = 0;

    static AlertPresenter& current();
    static void install(AlertPresenter* presenter); // nullptr restores the default
};
