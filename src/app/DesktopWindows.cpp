#include "app/DesktopWindows.h"

#include "app/RecordingWindowBinding.h"
#include "core/Logging.h"
#include "ui/kit/Windows.h"
#include "core/Notifications.h"
#include "settings/UserDefaults.h"

#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>

DesktopWindows::DesktopWindows(QObject* parent)
    : QObject(parent)
{
}

DesktopWindows::~DesktopWindows()
{
    for (QWidget* w : {history_.data(), settings_.data(), download_.data(), onboarding_.data()})
        delete w;
}

void DesktopWindows::bringToFront(QWidget* window)
{
    window->show();
    window->raise();
    window->activateWindow();
}

QWidget* DesktopWindows::placeholder(const QString& title, const QString& text)
{
    auto* window = new QWidget();
    window->setWindowTitle(title);
    auto* layout = new QVBoxLayout(window);
    auto* label = new QLabel(text, window);
    label->setWordWrap(true);
    layout->addWidget(label);
    window->resize(420, 160);
    return window;
}

void DesktopWindows::presentRecordingView(bool showChangeMode)
{
    if (!recordingBinding_)
        return;
    const QVariant x = UserDefaults::shared().value(SettingsKey::recordingViewCoordinateX);
    const QVariant y = UserDefaults::shared().value(SettingsKey::recordingViewCoordinateY);
    std::optional<QPoint> origin;
    if (x.isValid() && y.isValid())
        origin = QPoint(x.toInt(), y.toInt());
    RecordingWindow* window = recordingBinding_->window(showChangeMode, origin);
    window->show(); // shown on top, the focus stays with the front application
    window->raise();
}

void DesktopWindows::closeRecordingWindow()
{
    RecordingWindow* window = recordingBinding_ ? recordingBinding_->existingWindow() : nullptr;
    if (!window)
        return;
    UserDefaults::shared().setValue(SettingsKey::recordingViewCoordinateX, window->x());
    UserDefaults::shared().setValue(SettingsKey::recordingViewCoordinateY, window->y());
    window->hide();
    emit Notifications::hub().modeChangeShow(false);
}

bool DesktopWindows::isRecordingWindowVisible() const
{
    RecordingWindow* window = recordingBinding_ ? recordingBinding_->existingWindow() : nullptr;
    return window && window->isVisible();
}

void DesktopWindows::setRecordingViewMinimized(bool minimized)
{
    Q_UNUSED(minimized); // the window follows the application state's minimised flag itself
}

void DesktopWindows::openHistoryWindow()
{
    if (!history_) {
        history_ = historyFactory_ ? historyFactory_()
                                   : placeholder(QStringLiteral("History"), QStringLiteral("Recordings are kept in the application folder."));
        history_->resize(750, 900);
    }
    emit historyWindowOpened();
    bringToFront(history_);
}

void DesktopWindows::openSettingsWindow()
{
    if (!settings_) {
        settings_ = settingsFactory_ ? settingsFactory_() : placeholder(QStringLiteral("Settings"), QStringLiteral("Settings"));
        settings_->resize(750, 900);
    }
    bringToFront(settings_);
    emit settingsWindowOpened();
    emit Notifications::hub().settingsPresented();
}

void DesktopWindows::showDownloadWindow(const Model& model)
{
    delete download_;
    download_ = downloadFactory_ ? downloadFactory_(model)
                                 : placeholder(QStringLiteral("Download model"),
                                               QStringLiteral("The voice model %1 is not downloaded yet.").arg(model.displayName()));
    bringToFront(download_);
}

void DesktopWindows::showOnboarding()
{
    if (!onboarding_)
        onboarding_ = onboardingFactory_ ? onboardingFactory_()
                                         : placeholder(QStringLiteral("Welcome to Sayloft"),
                                                       QStringLiteral("Press Alt+Space to start a dictation."));
    bringToFront(onboarding_);
}

void DesktopWindows::chooseFileToTranscribe(std::function<void(const QString&)> chosen)
{
    if (chooser_) {
        bringToFront(chooser_);
        return;
    }
    chooser_ = new QFileDialog(nullptr, QStringLiteral("Transcribe File"));
    chooser_->setFileMode(QFileDialog::ExistingFile);
    chooser_->setAttribute(Qt::WA_DeleteOnClose);
    connect(chooser_, &QFileDialog::fileSelected, this, [chosen](const QString& file) {
        if (!file.isEmpty())
            chosen(file);
    });
    bringToFront(chooser_);
}
