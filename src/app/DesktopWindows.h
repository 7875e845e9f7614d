#pragma once

#include "app/AppWindows.h"

#include <QObject>
#include <QPointer>
#include <functional>

class QFileDialog;
class QWidget;
class RecordingWindowBinding;

// The application's windows on the desktop. A subsystem that owns a view plugs it in
// through the factories; until then the window says what it will hold.
class DesktopWindows final : public QObject, public AppWindows {
    Q_OBJECT
public:
    using Factory = std::function<QWidget*()>;
    explicit DesktopWindows(QObject* parent = nullptr);
    ~DesktopWindows() override;

    void setRecordingWindow(RecordingWindowBinding* binding) { recordingBinding_ = binding; }
    void setHistoryWindowFactory(Factory factory) { historyFactory_ = std::move(factory); }
    void setSettingsWindowFactory(Factory factory) { settingsFactory_ = std::move(factory); }
    void setDownloadWindowFactory(std::function<QWidget*(const Model&)> factory) { downloadFactory_ = std::move(factory); }
    void setOnboardingWindowFactory(Factory factory) { onboardingFactory_ = std::move(factory); }

    void presentRecordingView(bool showChangeMode) override;
    void closeRecordingWindow() override;
    bool isRecordingWindowVisible() const override;
    void setRecordingViewMinimized(bool minimized) override;
    void openHistoryWindow() override;
    void openSettingsWindow() override;
    void showDownloadWindow(const Model& model) override;
    void showOnboarding() override;
    void chooseFileToTranscribe(std::function<void(const QString&)> chosen) override;


signals:
    void historyWindowOpened();
    void settingsWindowOpened();

private:
    static void bringToFront(QWidget* window);
    QWidget* placeholder(const QString& title, const QString& text);

    Factory historyFactory_, settingsFactory_, onboardingFactory_;
    std::function<QWidget*(const Model&)> downloadFactory_;
    RecordingWindowBinding* recordingBinding_ = nullptr;
    QPointer<QWidget> history_, settings_, download_, onboarding_;
    QPointer<QFileDialog> chooser_;
};
