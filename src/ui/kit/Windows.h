#pragma once

#include <QObject>
#include <QPoint>
#include <QQuickView>
#include <QList>
#include <QMargins>
#include <QRect>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <functional>
#include <optional>

class QQmlEngine;
class QScreen;

// Handed to a hosted root view as its "closeAction" property: call() closes the window.
class CloseAction : public QObject {
    Q_OBJECT
public:
    explicit CloseAction(QWindow* window);
    Q_INVOKABLE void call();

private:
    QWindow* window_;
};

namespace WindowPlacement {
// True when the frame is not wholly inside the visible area; edges that coincide count
// as inside. Without a screen (no visible area) the frame counts as inside.
bool isFrameOutsideVisibleScreen(const QRect& frame, const std::optional<QRect>& visibleArea);
// 200 x 80 minimised, else 600 x 120.
QSize recordingWindowSize(bool minimized);
// The client frame a NormalWindow opens at: the saved frame when it has a size, else
// 750 x 900 centred. With the window manager's decorations (margins) around it, it is
// never wider or taller than the visible area and is moved inside it when it would reach
// past its edges, so the title bar stays on the screen. A frame whose top-left is taken
// by another open window (occupied) steps down and right until it is free.
QRect normalWindowFrame(const std::optional<QRect>& savedFrame, const std::optional<QRect>& visibleArea,
                        const QMargins& margins = {}, const QList<QPoint>& occupied = {});
// How far a window opened over another steps down and right.
constexpr int kCascadeStep = 32;
// Top-left position of the recording window: the stored origin (top-left, Qt's
// convention) when its frame lies wholly inside the visible area, else centred in it.
QPoint recordingWindowOrigin(const std::optional<QPoint>& storedOrigin, bool minimized,
                             const std::optional<QRect>& visibleArea);
// The available geometry of the primary screen, or of the first screen; none without one.
std::optional<QRect> primaryVisibleArea();
} // namespace WindowPlacement

// The floating recording window: frameless, always on top, translucent, not in the task
// bar, sized by its QML content (no minimum size). Dragging its background moves it.
class RecordingWindow : public QQuickView {
    Q_OBJECT
    Q_PROPERTY(double cornerRadius READ cornerRadius WRITE setCornerRadius NOTIFY cornerRadiusChanged)
public:
    explicit RecordingWindow(QQmlEngine* engine, QWindow* parent = nullptr);
    double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double radius);
    // Without a compositing manager translucent corners show black: the window is then
    // shaped to its rounded rectangle instead.
    bool isShapedByMask() const { return shapedByMask_; }

signals:
    void cornerRadiusChanged();

private:
    void updateMask();
    double cornerRadius_ = 16;
    bool shapedByMask_ = false;
};

// The ordinary titled, resizable window of the History, Settings and "Download model"
// views. Opens 750 x 900 centred, or at the frame last saved under its autosave name,
// never taller than the screen's visible area; closing hides it and calls onClose.
class NormalWindow : public QQuickView {
    Q_OBJECT
public:
    NormalWindow(QQmlEngine* engine, const QString& autosaveName, std::function<void()> onClose);
    ~NormalWindow() override;
    QString autosaveName() const { return autosaveName_; }
    // Stored settings key of the saved frame: "windowFrame" + the name without spaces.
    static QString frameKey(const QString& autosaveName);

protected:
    bool event(QEvent* event) override;

private:
    void saveFrame();
    // Once the window manager has framed the window: moves and shrinks it so that the
    // frame fits the visible area.
    void fitFrameToVisibleArea();
    QString autosaveName_;
    std::function<void()> onClose_;
    bool restoring_ = false;
    bool fittedSinceShown_ = false;
};

// Builds the recording window around the QML view at source (root properties from
// properties, plus closeAction when the root declares it), places and shows it.
RecordingWindow* makeRecordingWindow(QQmlEngine* engine, const QUrl& source, const QVariantMap& properties,
                                     const std::optional<QPoint>& origin, bool minimized);

// What a kit window hosts: a QML file, or a type of a QML module (uri "Sayloft.History",
// type "HistoryView"), created with the initial properties. A root that declares
// closeAction gets a CloseAction for its window.
struct QmlContent {
    QUrl source;
    QString uri;
    QString type;
    QVariantMap properties;
    static QmlContent file(const QUrl& source, const QVariantMap& properties = {})
    {
        return {source, {}, {}, properties};
    }
    static QmlContent moduleType(const QString& uri, const QString& type, const QVariantMap& properties = {})
    {
        return {{}, uri, type, properties};
    }
};

// Loads the content into the view; false (and the QML errors logged) when it fails.
bool hostQmlContent(QQuickView* view, const QmlContent& content);

// The onboarding window: translucent, not resizable by the user, centred, shown. It takes
// its content's implicit size (the onboarding flow: 550 wide, its page's height plus 48
// above and below), follows it when the page changes, and stays inside the visible area.
// Starts at 550 x 250 until the content gives a size.
QQuickView* makeOnboardingWindow(QQmlEngine* engine, const QmlContent& content);
QQuickView* makeOnboardingWindow(QQmlEngine* engine, const QUrl& source, const QVariantMap& properties);

// Hosts the content in a NormalWindow (not shown yet).
NormalWindow* makeNormalWindow(QQmlEngine* engine, const QString& autosaveName, const QmlContent& content,
                               std::function<void()> onClose);
NormalWindow* makeNormalWindow(QQmlEngine* engine, const QString& autosaveName, const QUrl& source,
                               const QVariantMap& properties, std::function<void()> onClose);
