/*
 * Creates the application's windows on first use, shows them and reports when some of them close.
 * Views are registered as factories, and a factory runs when its window is opened; without one a
 * placeholder is shown. The windows built here share one lazily made QML engine, while the
 * recording window comes from its binding and is kept clear of the onboarding window. Windows are
 * held in QPointers, so one that was destroyed reads as null and is made again at the next
 * request.
 */
#include "app/DesktopWindows.h"

#include "app/RecordingWindowBinding.h"
#include "core/Logging.h"
#include "ui/kit/Windows.h"
#include "core/Notifications.h"
#include "settings/UserDefaults.h"

#include "ui/kit/KitQml.h"
#include "ui/recording/RecordingPlacement.h"

#include <QFileDialog>
#include <algorithm>
#include <QQmlEngine>

namespace sayloft::app {

DesktopWindows::DesktopWindows(QObject* parent)
    : QObject(parent)
{
}

DesktopWindows::~DesktopWindows()
{
    // The windows go without a word: what their handlers call may be gone already.
    downloadClosed_ = nullptr;
    // Guarded copies: if deleting one window takes another with it, the later entry reads null and
    // its delete does nothing.
    const QList<QPointer<QObject>> owned{history_.data(), settings_.data(), download_.data(), onboarding_.data(),
                                         chooser_.data()};
    // Every window is detached before the first is deleted, so no close event or destroyed signal
    // reaches this half-destroyed object.
    for (const QPointer<QObject>& window : owned)
        if (window) {
            window->removeEventFilter(this);
            window->disconnect(this);
        }
    // The engine is a member and goes after this body, so the windows built on it are deleted
    // while it still exists.
    for (const QPointer<QObject>& window : owned)
        delete window.data();
}

QQmlEngine& DesktopWindows::engine()
{
    if (!engine_) {
        engine_ = std::make_unique<QQmlEngine>();
        KitQml::prepareEngine(*engine_);
        // The kit's preparation comes first, then the registered ones in the order they were
        // added.
        for (const auto& prepare : preparations_)
            prepare(*engine_);
    }
    return *engine_;
}

void DesktopWindows::prepareEngineWith(std::function<void(QQmlEngine&)> prepare)
{
    if (engine_)
        prepare(*engine_);
    // Kept even when it has just run. The engine is made once, so the stored copy does not run a
    // second time on it.
    preparations_.push_back(std::move(prepare));
}

DesktopWindows::Factory DesktopWindows::normalWindow(const QString& autosaveName, QmlContent content)
{
    // The engine is asked for when the factory runs, not here, so registering a view does not
    // create it. The factory captures this object and must not be called after it is gone.
    return [this, autosaveName, content = std::move(content)]() -> QQuickWindow* {
        QQuickWindow* window = makeNormalWindow(&engine(), autosaveName, content, nullptr);
        window->setTitle(autosaveName);
        return window;
    };
}

void DesktopWindows::setHistoryView(QmlContent content)
{
    historyFactory_ = normalWindow(QStringLiteral("History"), std::move(content));
}

void DesktopWindows::setSettingsView(QmlContent content)
{
    settingsFactory_ = normalWindow(QStringLiteral("Settings"), std::move(content));
}

void DesktopWindows::setDownloadView(std::function<QmlContent(const Model&)> content)
{
    // The content is built per call, because it depends on the model being waited for.
    downloadFactory_ = [this, content = std::move(content)](const Model& model) -> QQuickWindow* {
        QQuickWindow* window = makeNormalWindow(&engine(), QStringLiteral("Download model"), content(model), nullptr);
        window->setTitle(QStringLiteral("Download model"));
        return window;
    };
}

void DesktopWindows::setOnboardingView(QmlContent content)
{
    onboardingFactory_
        = [this, content = std::move(content)]() -> QQuickWindow* { return makeOnboardingWindow(&engine(), content); };
}

// Only watches: the event is passed on to the base class, so the window still closes. Sender and
// event type are both checked because the filter sits on the history and the download window
// alike.
bool DesktopWindows::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Close && watched == history_.data()) {
        qCDebug(lcApp).noquote() << "History window close";
        emit Notifications::hub().historyWindowClosed();
    }
    if (event->type() == QEvent::Close && watched == download_.data() && downloadClosed_) {
        qCDebug(lcApp).noquote() << "Download window close";
        downloadClosed_();
    }
    return QObject::eventFilter(watched, event);
}

void DesktopWindows::bringToFront(QWindow* window)
{
    window->show();
    window->raise();
    window->requestActivate();
}

QQuickWindow* DesktopWindows::placeholder(const QString& autosaveName, const QString& text)
{
    QVariantMap properties{{QStringLiteral("message"), text}};
    return makeNormalWindow(&engine(), autosaveName,
                            QmlContent::file(QUrl(QStringLiteral("qrc:/Sayloft/Kit/PlaceholderView.qml")), properties),
                            nullptr);
}

void DesktopWindows::presentRecordingView(bool showChangeMode)
{
    if (!recordingBinding_)
        return;
    const QVariant x = UserDefaults::current().value(SettingsKey::recordingViewCoordinateX);
    const QVariant y = UserDefaults::current().value(SettingsKey::recordingViewCoordinateY);
    std::optional<QPoint> origin;
    // Both coordinates must be stored; with only one, the origin stays empty and the binding is
    // given no position.
    if (x.isValid() && y.isValid())
        origin = QPoint(x.toInt(), y.toInt());
    RecordingWindow* window = recordingBinding_->window(showChangeMode, origin);
    // During the onboarding's first dictation the page stays readable beside the window.
    keepClearOfOnboarding(window);
    window->show(); // shown on top, the focus stays with the front application
    window->raise();
}

// Tries the stacked placement first and accepts it when the two rectangles no longer overlap.
// Otherwise it puts the onboarding window left and the recording window right, provided the pair
// fits the width of the area; if it does not, the stacked result is returned although the windows
// overlap.
DesktopWindows::Frames DesktopWindows::clearOfOnboarding(const QRect& recording, const QRect& onboarding,
                                                         const QRect& visibleArea)
{
    const RecordingPlacement::Frames stacked = RecordingPlacement::clearOf(recording, onboarding, visibleArea);
    const QRect below(stacked.recording, recording.size());
    const QRect above(stacked.other, onboarding.size());
    if (!below.intersects(above))
        return {stacked.recording, stacked.other};
    // Too low for one above the other: side by side, centred as a pair, each kept in the area.
    const int gap = RecordingPlacement::kGap;
    const int pairWidth = onboarding.width() + gap + recording.width();
    if (pairWidth > visibleArea.width())
        return {stacked.recording, stacked.other};
    const auto inArea = [&](int y, int height) {
        // QRect::bottom() is the last row inside, hence the + 1: in an area with top 0 and height
        // 600, bottom() is 599 and a window 200 high may start at 0 to 400. The inner max keeps
        // the upper bound from falling below the top, which std::clamp requires; a window higher
        // than the area therefore starts at its top.
        return std::clamp(y, visibleArea.top(), std::max(visibleArea.top(), visibleArea.bottom() + 1 - height));
    };
    // A pair 900 wide in an area 1000 wide starting at x 0 begins at 50.
    const int left = visibleArea.x() + (visibleArea.width() - pairWidth) / 2;
    return {QPoint(left + onboarding.width() + gap, inArea(recording.y(), recording.height())),
            QPoint(left, inArea(onboarding.y(), onboarding.height()))};
}

void DesktopWindows::keepClearOfOnboarding(QWindow* recording)
{
    const auto place = [this, recording] {
        // Checked at each call, since the size connections below stay in place after the
        // onboarding window was hidden or destroyed.
        if (!onboarding_ || !onboarding_->isVisible() || !recording)
            return;
        const std::optional<QRect> area = WindowPlacement::primaryVisibleArea();
        if (!area)
            return;
        const Frames frames = clearOfOnboarding(recording->frameGeometry(), onboarding_->frameGeometry(), *area);
        if (frames.recording != recording->framePosition())
            recording->setFramePosition(frames.recording);
        if (frames.onboarding != onboarding_->framePosition())
            onboarding_->setFramePosition(frames.onboarding);
    };
    place();
    // Connects once per followed window. Without this check each presentation would add another
    // pair of connections and the placement would run several times per size change. A destroyed
    // window clears keptClear_, so its successor is connected afresh.
    if (keptClear_ == recording)
        return;
    keptClear_ = recording;
    // The window grows with its result after it was placed.
    connect(recording, &QWindow::heightChanged, this, place);
    connect(recording, &QWindow::widthChanged, this, place);
}

void DesktopWindows::closeRecordingWindow()
{
    RecordingWindow* window = recordingBinding_ ? recordingBinding_->existingWindow() : nullptr;
    if (!window)
        return;
    // Stored before hiding; presentRecordingView reads the same two keys to reopen the window
    // where the user left it. The window is hidden, not deleted.
    UserDefaults::current().setValue(SettingsKey::recordingViewCoordinateX, window->x());
    UserDefaults::current().setValue(SettingsKey::recordingViewCoordinateY, window->y());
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
        history_ = historyFactory_
            ? historyFactory_()
            : placeholder(QStringLiteral("History"), QStringLiteral("Recordings are kept in the application folder."));
        // Installed once, when the window is made. A hidden window is reused with its filter, so
        // closing it again is reported again.
        history_->installEventFilter(this);
    }
    emit historyWindowOpened();
    bringToFront(history_);
}

void DesktopWindows::openSettingsWindow()
{
    if (!settings_)
        settings_ = settingsFactory_ ? settingsFactory_()
                                     : placeholder(QStringLiteral("Settings"), QStringLiteral("Settings"));
    bringToFront(settings_);
    emit Notifications::hub().settingsPresented();
}

void DesktopWindows::showDownloadWindow(const Model& model)
{
    // Unlike the other windows this one is rebuilt at each request, because its content belongs to
    // one model. The old window is detached before it is deleted; otherwise its destroyed signal
    // would end the wait that is just beginning.
    if (download_) {
        // Replaced by the window of the new wait: the old one's end ends nothing.
        download_->removeEventFilter(this);
        download_->disconnect(this);
        delete download_;
    }
    download_ = downloadFactory_
        ? downloadFactory_(model)
        : placeholder(QStringLiteral("Download model"),
                      QStringLiteral("The voice model %1 is not downloaded yet.").arg(model.displayName()));
    download_->installEventFilter(this);
    // A window destroyed without being closed ends the wait as well.
    QObject* window = download_;
    connect(download_, &QObject::destroyed, this, [this, window] {
        // The QPointer may already be cleared when destroyed arrives, so null is accepted as well
        // as this window. A different live window means that this one was replaced. A window that
        // is closed and later destroyed calls the handler twice, so the handler must accept a
        // second call.
        if ((download_.isNull() || download_.data() == window) && downloadClosed_)
            downloadClosed_();
    });
    bringToFront(download_);
}

void DesktopWindows::showOnboarding()
{
    if (!onboarding_)
        onboarding_ = onboardingFactory_
            ? onboardingFactory_()
            : makeOnboardingWindow(&engine(),
                                   QmlContent::file(QUrl(QStringLiteral("qrc:/Sayloft/Kit/PlaceholderView.qml")),
                                                    {{QStringLiteral("message"),
                                                      QStringLiteral("Press Alt+Space to start a dictation.")}}));
    bringToFront(onboarding_);
}

void DesktopWindows::chooseFileToTranscribe(std::function<void(const QString&)> chosen)
{
    // One dialog at a time: an open one is brought forward and keeps the callback it was made
    // with.
    if (chooser_) {
        chooser_->show();
        chooser_->raise();
        chooser_->activateWindow();
        return;
    }
    chooser_ = new QFileDialog(nullptr, QStringLiteral("Transcribe File"));
    chooser_->setFileMode(QFileDialog::ExistingFile);
    // Deleting on close clears chooser_, so the next request makes a new dialog with its own
    // callback.
    chooser_->setAttribute(Qt::WA_DeleteOnClose);
    connect(chooser_, &QFileDialog::fileSelected, this, [chosen](const QString& file) {
        if (!file.isEmpty())
            chosen(file);
    });
    chooser_->show();
    chooser_->raise();
    chooser_->activateWindow();
}

} // namespace sayloft::app
