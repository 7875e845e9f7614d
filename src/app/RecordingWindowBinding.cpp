#include "app/RecordingWindowBinding.h"

#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QSaveFile>
#include <QStandardPaths>

#include "audio/Recorder.h"
#include "dictation/WhisperState.h"
#include "app/ApplicationState.h"
#include "core/Notifications.h"
#include "context/AxManager.h"
#include "context/KeyboardManager.h"
#include "modes/ModeManager.h"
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
    auto* appState = new ApplicationStateViewModel(this);
    auto* recorder = new RecorderViewModel(this);
    auto* front = new FrontApplicationViewModel(this);
    controller_
        = new RecordingViewController(nullptr, sources_.modes, appState, sources_.keyboard, recorder, front, this);
    controller_->onToggle = sources_.onToggle;
    controller_->onCancel = sources_.onCancel;

    if (ApplicationState* state = sources_.applicationState) {
        auto syncState = [appState, state] {
            appState->setDisplayState(RecordingTypes::DisplayState(state->displayStateValue()));
            appState->setIsMinimized(state->isMinimized());
        };
        connect(state, &ApplicationState::displayStateChanged, this, syncState);
        connect(state, &ApplicationState::isMinimizedChanged, this, syncState);
        syncState();
        // The captured context is not published; refresh it whenever a recording starts.
        refreshContext_ = [appState, state] {
            appState->setActiveClipboardContent(state->activeClipboardContent());
            appState->setActiveSelectionContent(state->activeSelectionContent());
        };
    }
    if (Recorder* r = sources_.recorder) {
        connect(r, &Recorder::reducedSamplesChanged, this, [recorder, r] {
            QList<double> levels;
            for (int v : r->reducedSamples())
                levels.push_back(double(v));
            recorder->setReducedSamples(levels);
        });
    }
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

void RecordingWindowBinding::bindDictation(WhisperState* w)
{
    controller_->setDictation(w);
    if (refreshContext_)
        connect(w, &WhisperState::currentStateChanged, this, refreshContext_);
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
