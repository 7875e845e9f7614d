#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

// Logic of the HTML result view (HTMLView.qml): the page, the update script and when it
// runs. The page is loaded once; each change of body replaces the page body by script,
// scrolls to the end and measures the content height; 0.5 s after the last change the
// page is set and measured once more, after its layout has settled.
class HTMLViewController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString body READ body WRITE setBody NOTIFY bodyChanged)
    Q_PROPERTY(int scriptRuns READ scriptRuns NOTIFY scriptRunsChanged)
    Q_PROPERTY(Appearance appearance READ appearance WRITE setAppearance NOTIFY appearanceChanged)
    Q_PROPERTY(int settleDelay READ settleDelay WRITE setSettleDelay NOTIFY settleDelayChanged)
public:
    // The page follows the web engine's own scheme (System) or the one the views use.
    enum class Appearance { System, Light, Dark };
    Q_ENUM(Appearance)

    explicit HTMLViewController(QObject* parent = nullptr);

    // The whole page around a fragment: head with the style sheet, body, closing tags.
    Q_INVOKABLE static QString pageHTML(const QString& body);
    // Script that puts the fragment into the body (as a JSON string literal, so no
    // character of it runs as script), drops links that are not http, https or mailto,
    // scrolls to the end and evaluates to the body's scroll height.
    Q_INVOKABLE static QString updateScript(const QString& fragment, Appearance appearance = Appearance::System);
    // The JSON string literal of a text, safe inside a script.
    static QString scriptStringLiteral(const QString& text);

    QString body() const { return body_; }
    void setBody(const QString& body);
    int scriptRuns() const { return scriptRuns_; }
    Appearance appearance() const { return appearance_; }
    void setAppearance(Appearance appearance);
    int settleDelay() const { return settleDelay_; }
    void setSettleDelay(int ms);

    // Called by the view when the page finished loading; runs the first update.
    Q_INVOKABLE void pageLoaded();
    // Result of a script run: a number becomes the measured height.
    Q_INVOKABLE void scriptFinished(const QVariant& result);
    // Whether a navigation may proceed: only the page's own first load. A clicked link
    // to http, https or mailto is opened in the desktop's browser instead.
    Q_INVOKABLE bool acceptNavigation(const QUrl& url, bool linkClicked);
    // A request for a new window (target=_blank): opened outside when allowed.
    Q_INVOKABLE void openExternally(const QUrl& url);

signals:
    void bodyChanged();
    void scriptRunsChanged();
    void settleDelayChanged();
    void appearanceChanged();
    // The view runs the script and reports its result through scriptFinished.
    void runScriptRequested(const QString& script);
    void heightMeasured(double height);

private:
    void update();
    void runScript(const QString& fragment);

    QString body_;
    bool loaded_ = false;
    bool hasBody_ = false;
    int scriptRuns_ = 0;
    int settleDelay_ = 500;
    Appearance appearance_ = Appearance::System;
    QElapsedTimer lastUpdate_;
};
