#pragma once

#include "app/AppWindows.h"
#include "ui/kit/Windows.h"

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QQuickWindow>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <vector>

class QFileDialog;
class QQmlEngine;

namespace sayloft::app {

class RecordingWindowBinding;

// The application's windows on the desktop, all QQuickWindows from the kit's factories.
// A subsystem that owns a view plugs it in, usually by module and type:
//     windows.setSettingsView(QmlContent::moduleType("Sayloft.Settings", "SettingsView", {{"settings", ...}}));
// Until then the window says what it will hold.
class DesktopWindows final : public QObject, public AppWindows {
    Q_OBJECT
public:
    using Factory = std::function<QQuickWindow*()>;
    using DownloadFactory = std::function<QQuickWindow*(const Model&)>;
    explicit DesktopWindows(QObject* parent = nullptr);
    ~DesktopWindows() override;

    // The engine of the History, Settings, "Download model" and onboarding windows,
    // prepared for the kit; made when the first of them is shown.
    QQmlEngine& engine();
    bool hasEngine() const { return engine_ != nullptr; }
    // Runs when the engine is made (at once if it exists): a view module prepares it
    // further for its own types.
    void prepareEngineWith(std::function<void(QQmlEngine&)> prepare);

    void setRecordingWindow(RecordingWindowBinding* binding) { recordingBinding_ = binding; }
    void setHistoryWindowFactory(Factory factory) { historyFactory_ = std::move(factory); }
    void setSettingsWindowFactory(Factory factory) { settingsFactory_ = std::move(factory); }
    void setDownloadWindowFactory(DownloadFactory factory) { downloadFactory_ = std::move(factory); }
    void setOnboardingWindowFactory(Factory factory) { onboardingFactory_ = std::move(factory); }

    // One-line hosting of a view: a NormalWindow ("History", "Settings", "Download model")
    // or the onboarding window holding the content, on this object's engine.
    void setHistoryView(QmlContent content);
    void setSettingsView(QmlContent content);
    void setDownloadView(std::function<QmlContent(const Model&)> content);
    void setOnboardingView(QmlContent content);
    // A factory of a NormalWindow under the autosave name holding the content.
    Factory normalWindow(const QString& autosaveName, QmlContent content);

    void presentRecordingView(bool showChangeMode) override;
    void closeRecordingWindow() override;
    bool isRecordingWindowVisible() const override;
    void setRecordingViewMinimized(bool minimized) override;
    void openHistoryWindow() override;
    void openSettingsWindow() override;
    void showDownloadWindow(const Model& model) override;
    void setDownloadWindowClosedHandler(std::function<void()> closed) override { downloadClosed_ = std::move(closed); }
    void showOnboarding() override;
    void chooseFileToTranscribe(std::function<void(const QString&)> chosen) override;

    QQuickWindow* historyWindow() const { return history_; }
    QQuickWindow* settingsWindow() const { return settings_; }
    QQuickWindow* downloadWindow() const { return download_; }
    QQuickWindow* onboardingWindow() const { return onboarding_; }

    // Where the recording window and the onboarding window go so that neither covers the
    // other: as they are when clear; else the recording window below and the onboarding
    // moved up; where the area is too low for both, side by side; where it is too small
    // for that too, the recording window below.
    struct Frames {
        QPoint recording;
        QPoint onboarding;
    };
    static Frames clearOfOnboarding(const QRect& recording, const QRect& onboarding, const QRect& visibleArea);

signals:
    void historyWindowOpened();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static void bringToFront(QWindow* window);
    // Places the recording window clear of the open onboarding window, now and whenever
    // it grows or shrinks (with its result) while both are shown.
    void keepClearOfOnboarding(QWindow* recording);
    QPointer<QWindow> keptClear_; // the recording window followed
    QQuickWindow* placeholder(const QString& autosaveName, const QString& text);

    std::unique_ptr<QQmlEngine> engine_;
    std::vector<std::function<void(QQmlEngine&)>> preparations_;
    Factory historyFactory_, settingsFactory_, onboardingFactory_;
    DownloadFactory downloadFactory_;
    RecordingWindowBinding* recordingBinding_ = nullptr;
    QPointer<QQuickWindow> history_, settings_, download_, onboarding_;
    QPointer<QFileDialog> chooser_;
    std::function<void()> downloadClosed_;
};

} // namespace sayloft::app
