#include "app/RecordingWindowBinding.h"

#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QSaveFile>
#include <QStandardPaths>
#include <QThreadPool>
#include <QTimer>

#include "audio/Recorder.h"
#include "dictation/WhisperState.h"
#include "app/ApplicationState.h"
#include "core/FreedMemory.h"
#include "core/Notifications.h"
#include "context/AxManager.h"
#include "context/KeyboardManager.h"
#include "modes/ModeManager.h"
#include "platform/system/WorkingSet.h"
#include "ui/kit/Windows.h"
#include "ui/recording/RecordingQml.h"
#include "ui/recording/RecordingViewController.h"
#include "ui/recording/RecordingViewModels.h"

#include <QQmlEngine>

namespace sayloft::app {

namespace {

// The icon as a PNG in the cache folder, once per icon; none for a null icon.
std::optional<QUrl> iconFileURL(const QIcon& icon)
{
    if (icon.isNull())
        return std::nullopt;
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    const QString path = QDir(folder).filePath(QStringLiteral("front-app-icon-%1.png").arg(icon.cacheKey()));
    if (!QFileInfo::exists(path)) {
        QDir().mkpath(folder);
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || !icon.pixmap(64, 64).toImage().save(&file, "PNG") || !file.commit())
            return std::nullopt;
    }
    return QUrl::fromLocalFile(path);
}

} // namespace

RecordingWindowBinding::RecordingWindowBinding(Sources sources, QObject* parent)
    : QObject(parent)
    , sources_(std::move(sources))
{
    auto* front = new FrontApplicationViewModel(this);
    // A window without the application's state still has a state of its own to show and set.
    RecordingWindowState* state = sources_.applicationState;
    if (!state)
        state = new RecordingWindowState(this);
    controller_ = new RecordingViewController(nullptr, sources_.modes, state, sources_.keyboard, sources_.recorder,
                                              front, this);
    controller_->onToggle = sources_.onToggle;
    controller_->onCancel = sources_.onCancel;

    if (AxManager* ax = sources_.ax) {
        front->setProviders(
            [ax]() -> std::optional<FrontApplicationInfo> {
                const std::optional<FrontApplication> app = ax->frontmostApplicationInfo();
                if (!app)
                    return std::nullopt;
                return FrontApplicationInfo{app->name, app->url.value_or(QString()), app->domain.value_or(QString())};
            },
            [ax]() -> std::optional<QUrl> { return iconFileURL(ax->frontmostApplicationIcon()); });
    }
}

RecordingWindowBinding::~RecordingWindowBinding()
{
    delete window_;
}

void RecordingWindowBinding::releaseWindowWhenHidden()
{
    if (!window_)
        return;
    if (!window_->isVisible()) {
        releaseWindow();
        return;
    }
    // A shown window's next change is its hiding.
    connect(window_, &QWindow::visibleChanged, this, &RecordingWindowBinding::releaseWindow, Qt::SingleShotConnection);
}

void RecordingWindowBinding::releaseWindow()
{
    // Outside the window's own signals; a window shown again meanwhile stays.
    QTimer::singleShot(0, this, [this] {
        if (!window_ || window_->isVisible())
            return;
        delete window_;
        window_ = nullptr;
        engine_.reset();
        returnFreedMemory();
        // The code pages of the libraries the window used (Qt Quick, QML) go back too.
        QThreadPool::globalInstance()->start([] { WorkingSet::current().releaseFilePages(); });
    });
}

void RecordingWindowBinding::bindDictation(WhisperState* w)
{
    controller_->setDictation(w);
}

RecordingWindow* RecordingWindowBinding::window(bool showChangeMode, const std::optional<QPoint>& origin)
{
    // Asked each time the window is shown: the front application may have changed.
    controller_->frontApplication()->refresh();
    if (!window_) {
        controller_->showChangeMode = showChangeMode;
        engine_ = std::make_unique<QQmlEngine>();
        RecordingQml::prepareEngine(*engine_);
        window_ = RecordingQml::makeRecordingWindow(*engine_, controller_, origin);
    }
    return window_;
}

} // namespace sayloft::app
