#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QObject>
#include <functional>
#include <memory>

class QQmlEngine;
class QQuickView;
class QWindow;

// The helper's side of the HTML view: the page in a window of its own, placed inside the
// program's window, driven by one JSON object a line on standard input:
//   {"parent": window id}        the X window the page sits in; 0: out of any window,
//                                the page emptied, waiting for a later one (answered by
//                                {"detached": true} once the empty page settled, its
//                                heights held back; or windowLost)
//   {"geometry": [x, y, w, h]}   its place in that window
//   {"visible": bool}
//   {"mask": [[x, y, w, h], ...]} parts of the page left out (the parent shows there)
//   {"body": html} {"appearance": "system" | "light" | "dark"}
//   {"backdrop": {"top": color, "bottom": color, "rect": [x, y, w, h], "radius": r,
//                 "roundTop": bool, "roundBottom": bool}}
// and answering on standard output:
//   {"height": h}                the page's content height after an update
//   {"open": url}                a clicked link for the program to open
// The end of input ends the helper; between views it waits out of any window.
class HTMLViewPeer : public QObject {
    Q_OBJECT
public:
    // write takes each answer line (with its line feed).
    explicit HTMLViewPeer(std::function<void(const QByteArray&)> write, QObject* parent = nullptr);
    ~HTMLViewPeer() override;

    // Handles one request line; malformed lines are logged and dropped.
    void handleLine(const QByteArray& line);
    // Feeds raw input: complete lines are handled, a partial one waits for the rest.
    void feed(const QByteArray& data);

    QQuickView* view() const { return view_.get(); }

signals:
    // The page's own window is gone with the program's window it sat in; the helper ends.
    void windowLost();

private:
    void send(const QJsonObject& message);
    void apply(const QJsonObject& message);
    void detach();
    bool nativeWindowExists() const;
    QObject* root() const;

    std::function<void(const QByteArray&)> write_;
    std::unique_ptr<QQmlEngine> engine_;
    std::unique_ptr<QQuickView> view_;
    QWindow* parentWindow_ = nullptr;
    QByteArray pending_;
    // Emptying the page after a view: its measures are held back until it settled.
    bool detaching_ = false;
    QElapsedTimer detachedAt_;
};
