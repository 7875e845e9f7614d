/*
 * Shows a changing HTML fragment in a web page that is loaded once and then updated by script.
 * Changes made before pageLoaded are only stored; afterwards each one sends a script at once and
 * arms a delayed check that sends it again when changes have stopped. Each script replaces the
 * body and returns its height, which scriptFinished passes on as a signal. Link clicks are handed
 * to UrlOpener, so the page itself stays in place.
 */
#include "ui/kit/HTMLViewController.h"

#include "core/Logging.h"
#include "ui/kit/UrlOpener.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QTimer>

namespace {

// The class on the root element picks the colours: updateScript sets light or dark, or clears it,
// and then the prefers-color-scheme query decides.
const char* const kStyle = R"(:root { color-scheme: light dark; }
:root.light { color-scheme: light; }
:root.dark { color-scheme: dark; }
* { margin: 0; font-size: 14px; }
body { padding: 20px; line-height: 1.25; font-family: system-ui, sans-serif; }
h1 { font-size: 24px; }
h2 { font-size: 20px; }
table { table-layout: fixed; width: 100%; border-collapse: collapse; }
table, th, td { border: 1px solid #a3a3a3; }
@media (prefers-color-scheme: dark) { table, th, td { border: 1px solid #737373; } }
:root.light table, :root.light th, :root.light td { border: 1px solid #a3a3a3; }
:root.dark table, :root.dark th, :root.dark td { border: 1px solid #737373; }
th, td { vertical-align: top; text-align: left; padding: 4px; }
p, h1, h2, h3, h4, h5, h6 { overflow-wrap: break-word; }
p, h1, h2, h3, h4, h5, h6 { margin-bottom: 0.5em; }
ul, ol { padding-inline-start: 24px; }
pre { white-space: pre-wrap; white-space: -moz-pre-wrap; white-space: -pre-wrap; white-space: -o-pre-wrap; word-wrap: break-word; }
)";

} // namespace

HTMLViewController::HTMLViewController(QObject* parent)
    : QObject(parent)
{
}

QString HTMLViewController::pageHTML(const QString& body)
{
    // The body is inserted as markup without escaping, so it must already be HTML.
    return QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><style>") + QString::fromUtf8(kStyle)
        + QStringLiteral("</style></head><body>\n    ") + body + QStringLiteral("\n</body>\n</html>");
}

QString HTMLViewController::scriptStringLiteral(const QString& text)
{
    // JSON escaping takes care of quotes, backslashes and newlines. The text is wrapped in an
    // array because a QJsonDocument holds only an array or an object at its top level.
    QByteArray json = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    json = json.mid(1, json.size() - 2); // strip the array brackets
    QString literal = QString::fromUtf8(json);
    // Line and paragraph separators end a line in older script engines.
    literal.replace(QChar(0x2028), QStringLiteral("\\u2028")).replace(QChar(0x2029), QStringLiteral("\\u2029"));
    return literal;
}

QString HTMLViewController::updateScript(const QString& fragment, Appearance appearance)
{
    const char* scheme = appearance == Appearance::Dark ? "dark" : appearance == Appearance::Light ? "light" : "";
    // Both placeholders are filled by one arg call, which does not scan inserted text again; with
    // chained calls, a "%2" inside the fragment would be replaced as well. Links other than http,
    // https and mailto lose their href but keep their text, so "#" and relative links do nothing.
    // The script's value is the height measured after the new content is in place.
    return QStringLiteral("(function () {\n"
                          "  document.documentElement.className = '%2';\n"
                          "  var body = document.body;\n"
                          "  body.innerHTML = %1;\n"
                          "  var links = body.querySelectorAll('a[href]');\n"
                          "  for (var i = 0; i < links.length; i++) {\n"
                          "    if (!/^\\s*(https?|mailto):/i.test(links[i].getAttribute('href')))\n"
                          "      links[i].removeAttribute('href');\n"
                          "  }\n"
                          "  window.scrollTo(0, body.scrollHeight);\n"
                          "  return body.scrollHeight;\n"
                          "})()")
        .arg(scriptStringLiteral(fragment), QLatin1String(scheme));
}

void HTMLViewController::setBody(const QString& body)
{
    // Without hasBody_, a first body equal to what body_ already holds would be skipped and not
    // announced.
    if (hasBody_ && body == body_)
        return;
    body_ = body;
    hasBody_ = true;
    emit bodyChanged();
    update();
}

void HTMLViewController::setAppearance(Appearance appearance)
{
    if (appearance == appearance_)
        return;
    appearance_ = appearance;
    emit appearanceChanged();
    // The script carries body and appearance together, so a new appearance sends the body again.
    update();
}

void HTMLViewController::setSettleDelay(int ms)
{
    if (ms == settleDelay_)
        return;
    settleDelay_ = ms;
    emit settleDelayChanged();
}

void HTMLViewController::pageLoaded()
{
    // Only the first load counts; repeated reports send nothing.
    if (loaded_)
        return;
    loaded_ = true;
    update();
}

void HTMLViewController::update()
{
    if (!loaded_)
        return; // the page load runs the first update
    runScript(body_);
    // Taken at the update itself, so the check below, which fires no earlier than the
    // delay, always sees the delay elapsed after the last update of a burst.
    lastUpdate_.start();
    const QString fragment = body_;
    QPointer<HTMLViewController> self(this);
    // With a delay of 100 ms and updates at 0 and 50 ms, the check at 100 ms sees 50 ms elapsed
    // and does nothing, while the one at 150 ms sends the last body again. That makes three
    // scripts in all, and the final one measures the height once more.
    QTimer::singleShot(settleDelay_, Qt::PreciseTimer, this, [self, fragment] {
        if (!self || !self->lastUpdate_.isValid())
            return;
        if (self->lastUpdate_.elapsed() >= self->settleDelay_)
            self->runScript(fragment);
    });
}

void HTMLViewController::runScript(const QString& fragment)
{
    ++scriptRuns_;
    emit scriptRunsChanged();
    emit runScriptRequested(updateScript(fragment, appearance_));
}

void HTMLViewController::scriptFinished(const QVariant& result)
{
    // A failed script hands back no value; any other non-number is ignored.
    if (!result.isValid()) {
        qCWarning(lcUi) << "JavaScript execution error: the update script gave no result";
        return;
    }
    const int type = result.typeId();
    // The stored type is compared because a convertibility test would also accept text such as
    // "12".
    const bool isNumber = type == QMetaType::Double || type == QMetaType::Int || type == QMetaType::LongLong
        || type == QMetaType::Float || type == QMetaType::UInt || type == QMetaType::ULongLong;
    if (isNumber)
        emit heightMeasured(result.toDouble());
}

bool HTMLViewController::acceptNavigation(const QUrl& url, bool linkClicked)
{
    // Lets in only the page's own initial load, which arrives as a data URL before pageLoaded.
    // Everything later is refused, including clicks, which open outside the page instead.
    if (!loaded_ && !linkClicked && url.scheme() == u"data")
        return true;
    if (linkClicked)
        UrlOpener::open(url);
    return false;
}

void HTMLViewController::openExternally(const QUrl& url)
{
    UrlOpener::open(url);
}
