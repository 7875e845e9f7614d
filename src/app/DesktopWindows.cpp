#include "app/DesktopWindows.h"

#include "app/core/Logging.h"
#include "app/core/Notifications.h"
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
    for (QWidget* w : {recording_.data(), history_.data(), settings_.data(), download_.data(), onboarding_.data()})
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
    Q_UNUSED(showChangeMode);
    if (!recording_) {
        recording_ = recordingFactory_ ? recordingFactory_() : placeholder(QStringLiteral("Sayloft"), QStringLiteral("Recording…"));
        recording_->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        recording_->resize(600, 120);
        const QVariant x = UserDefaults::shared().value(SettingsKey::recordingViewCoordinateX);
        const QVariant y = UserDefaults::shared().value(SettingsKey::recordingViewCoordinateY);
        const QRect available = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                                                  : QRect(0, 0, 1280, 800);
        QRect frame(x.isValid() && y.isValid() ? QPoint(x.toInt(), y.toInt()) : QPoint(450, 400), recording_->size());
        if (!available.contains(frame))
            frame.moveCenter(available.center());
        recording_->move(frame.topLeft());
    }
    bringToFront(recording_);
}

void DesktopWindows::closeRecordingWindow()
{
    if (!recording_)
        return;
    UserDefaults::shared().setValue(SettingsKey::recordingViewCoordinateX, recording_->x());
    UserDefaults::shared().setValue(SettingsKey::recordingViewCoordinateY, recording_->y());
    recording_->hide();
    postNotification(NotificationName::modeChangeShow, false);
}

bool DesktopWindows::isRecordingWindowVisible() const
{
    return recording_ && recording_->isVisible();
}

void DesktopWindows::setRecordingViewMinimized(bool minimized)
{
    if (recording_)
        recording_->resize(minimized ? QSize(200, 80) : QSize(600, 120));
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
    postNotification(NotificationName::settingsPresented);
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
