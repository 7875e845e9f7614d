#include "app/RecordingWindowBinding.h"

#include <QIcon>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>

#include "audio/Recorder.h"
#include "dictation/WhisperState.h"
#include "app/ApplicationState.h"
#include "core/FreedMemory.h"
#include "core/Logging.h"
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

constexpr char kFrontIconProvider[] = "fronticon";

} // namespace

RecordingWindowBinding::RecordingWindowBinding(Sources sources, QObject* parent)
    : QObject(parent)
    , sources_(std::move(sources))
    , frontIcon_(QString::fromLatin1(kFrontIconProvider))
{
    auto* front = new FrontApplicationViewModel(this);
    // A window without the application's state still has a state of its own to show and set.
    RecordingWindowState* state = sources_.applicationState;
    if (!state)
        state = new RecordingWindowState(this);
    controller_ = new RecordingViewController(nullptr, sources_.modes, state, sources_.keyboard, sources_.recorder,
                                              front, this);
    controller_->onToggle = [this] {
        qCDebug(lcApp).noquote() << "Toggle recording recording view";
        emit toggleRecordingRequested();
    };
    controller_->onCancel = [this] { emit cancelRecordingRequested(); };

    if (AxManager* ax = sources_.ax) {
        // The window never waits on the front program: it shows at once what the window
        // manager tells, and the page's domain once the accessibility thread has read it.
        auto known = std::make_shared<std::optional<FrontApplication>>();
        auto answering = std::make_shared<bool>(false);
        QPointer<FrontApplicationViewModel> model(front);
        auto info = [this, ax, known, answering, model]() -> std::optional<FrontApplication> {
            if (!*answering)
                ax->readFrontmostApplicationInfo(this, [known, answering, model](std::optional<FrontApplication> app) {
                    *known = std::move(app);
                    if (!model)
                        return;
                    *answering = true;
                    model->refresh();
                    *answering = false;
                });
            std::optional<FrontApplication> app = FrontAppProvider::current().frontmostApplication();
            if (app && *known && (*known)->pid == app->pid) {
                app->url = (*known)->url;
                app->domain = (*known)->domain;
            }
            return app;
        };
        front->setProviders(std::move(info), [ax, icon = frontIcon_]() mutable -> std::optional<QUrl> {
            const QUrl url = icon.set(ax->frontmostApplicationIcon().pixmap(64, 64).toImage());
            return url.isEmpty() ? std::nullopt : std::optional<QUrl>(url);
        });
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
        engine_->addImageProvider(frontIcon_.providerName(), frontIcon_.makeProvider());
        window_ = RecordingQml::makeRecordingWindow(*engine_, controller_, origin);
    }
    return window_;
}

} // namespace sayloft::app
