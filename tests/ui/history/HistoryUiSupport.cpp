/*
 * Puts sample recordings on disk and opens the history QML on them, so that UI tests can look up
 * items and click them. writeRecordings() has to run before the manager loads, because the manager
 * reads what lies in the recordings folder. showHistory() then gives that manager to the QML root
 * and returns a Window holding engine, view and root. Lookups by object name walk the visible
 * items from the view's content item, and click() takes an item found that way and sends the mouse
 * event through the view.
 */
#include "HistoryUiSupport.h"

#include "history/RecordingMetadata.h"
#include "settings/AppFolders.h"
#include "support/TestSupport.h"
#include "ui/history/HistoryQml.h"

#include <QDir>
#include <QFile>
#include <QQmlComponent>
#include <QTest>
#include <QtEndian>
#include <cmath>
#include <gtest/gtest.h>

namespace historytest {

namespace {

// Writes 44 zero bytes and then a 220 Hz tone as 16-bit little-endian samples, 16000 a second. Ten
// seconds make 160000 samples and a file of 320044 bytes.
void writeTone(const QString& path, double seconds)
{
    const int rate = 16000;
    QByteArray bytes(44, '\0');
    const int n = int(seconds * rate);
    bytes.reserve(44 + 2 * n);
    for (int i = 0; i < n; ++i) {
        // Swings between 0.2 and 1.0, so the waveform has visible hills but no silent gaps. The
        // loudest sample is 12000, well inside the 16-bit range.
        const double envelope = 0.2 + 0.8 * std::abs(std::sin(i * 3.14159 / rate * 1.7));
        const auto s = qToLittleEndian(std::int16_t(12000 * envelope * std::sin(i * 2 * 3.14159 * 220 / rate)));
        bytes.append(reinterpret_cast<const char*>(&s), 2);
    }
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
}

Segment seg(const char* text, float start, float end, std::optional<std::int64_t> speaker)
{
    Segment s;
    s.text = QString::fromUtf8(text);
    s.start = start;
    s.end = end;
    s.speaker = speaker;
    return s;
}

} // namespace

// Counts down from the highest number because higher numbers are listed first, so the position
// equals the row: position 0 is 1700000999, position 59 is 1700000940.
QString recordingPath(int position)
{
    return QDir(appSubfolderPath("recordings")).filePath(QString::number(1700000999 - position));
}

// The first four recordings each show a special case: speakers, an AI result, an empty model name,
// and a segment without a speaker. Screenshots pick them by row, so changing their order changes
// the pictures.
void writeRecordings(int count)
{
    for (int i = 0; i < count; ++i) {
        const QString path = recordingPath(i);
        QDir().mkpath(path);
        RecordingMetadata m;
        // The remainders keep day and minute valid for any count: days run from 28 down to 2,
        // minutes from 59 to 00. Recording 0 gets 2024-07-28T14:59:09, recording 27 the 28th again
        // at 14:32:09.
        m.datetime = QStringLiteral("2024-07-%1T14:%2:09")
                         .arg(28 - i % 27, 2, 10, QLatin1Char('0'))
                         .arg(59 - i % 60, 2, 10, QLatin1Char('0'));
        // Milliseconds, matching the 10.0 seconds of tone written below.
        m.duration = 10000;
        m.processingTime = 1200 + 37 * i;
        m.modelName = QStringLiteral("Small");
        m.languageSelected = QStringLiteral("en");
        m.modeName = QStringLiteral("Notes");
        m.languageModelName = QStringLiteral("Local Llama");
        m.result = QStringLiteral("Recording number %1: notes about the weekly planning meeting.").arg(i + 1);
        if (i == 0) {
            m.separateSpeakersEnabled = true;
            m.segments = {seg("Good morning, shall we start with the budget?", 0.0f, 2.5f, 0),
                          seg("Yes, the numbers came in yesterday.", 2.5f, 5.0f, 1),
                          seg("Then let us go through them one by one.", 5.0f, 7.5f, 0), seg("Fine.", 7.5f, 9.0f, 1)};
            // Speaker 1 stays without a name on purpose, so the fallback label is seen next to a
            // real name.
            m.speakers = {{QStringLiteral("Maria"), 0}};
            m.languageModelName.reset();
        } else if (i == 1) {
            m.llmResult = QStringLiteral("Summary: the team agreed to move the release by one week.");
            m.prompt = QStringLiteral("Summarise the dictation in one sentence.");
        } else if (i == 2) {
            // Present but empty, unlike the reset in the neighbouring cases, which leaves no value
            // at all.
            m.languageModelName = QString();
        } else if (i == 3) {
            m.languageModelName.reset();
            m.segments = {seg("Unlabelled words.", 0.0f, 3.0f, std::nullopt)};
        }
        QFile meta(QDir(path).filePath("meta.json"));
        if (meta.open(QIODevice::WriteOnly))
            meta.write(QByteArray::fromStdString(encodePrettyJSON(m.toJSON())));
        writeTone(QDir(path).filePath("output.wav"), 10.0);
    }
}

HistoryViewModel* Window::viewModel() const
{
    return root ? root->property("viewModel").value<HistoryViewModel*>() : nullptr;
}

// Returns the topmost match, or null if no visible item has the name.
QQuickItem* Window::item(const QString& objectName) const
{
    const auto all = items(objectName);
    return all.isEmpty() ? nullptr : all.first();
}

// A hidden item is skipped together with everything below it. Matches come back from top to
// bottom, and those at the same height keep the order of the walk.
QList<QQuickItem*> Window::items(const QString& objectName) const
{
    QList<QQuickItem*> out;
    std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
        if (!item || !item->isVisible())
            return;
        if (item->objectName() == objectName)
            out.append(item);
        for (QQuickItem* child : item->childItems())
            walk(child);
    };
    walk(view->contentItem());
    // The order of child items need not follow their place on screen, so rows are sorted by their
    // scene position.
    std::stable_sort(out.begin(), out.end(), [](QQuickItem* a, QQuickItem* b) {
        return a->mapToScene(QPointF()).y() < b->mapToScene(QPointF()).y();
    });
    return out;
}

// On failure the test is marked as failed and the Window comes back with a null root, so callers
// check root before using it. The QML gets a pointer to the manager, which therefore has to
// outlive the window.
std::unique_ptr<Window> showHistory(HistoryManager& manager, QSize size)
{
    auto w = std::make_unique<Window>();
    w->engine = std::make_unique<QQmlEngine>();
    HistoryQml::prepareEngine(*w->engine);
    w->view = std::make_unique<QQuickView>(w->engine.get(), nullptr);
    w->view->setResizeMode(QQuickView::SizeRootObjectToView);
    QQmlComponent component(w->engine.get(), HistoryQml::historyViewUrl());
    if (!component.isReady()) {
        ADD_FAILURE() << component.errorString().toStdString();
        return w;
    }
    // Passed at creation, so the manager is already set when the view completes, instead of
    // arriving after its first bindings ran.
    QObject* object
        = component.createWithInitialProperties({{QStringLiteral("historyManager"), QVariant::fromValue(&manager)}});
    if (!object) {
        ADD_FAILURE() << component.errorString().toStdString();
        return w;
    }
    w->root = qobject_cast<QQuickItem*>(object);
    w->view->setContent(QUrl(), nullptr, object);
    w->view->resize(size);
    w->view->show();
    // Lets the event loop handle showing and layout, so that items have their sizes before a test
    // looks for them.
    testsupport::spin(std::chrono::milliseconds(50));
    return w;
}

void click(QQuickView* view, QQuickItem* item, Qt::KeyboardModifiers modifiers, Qt::MouseButton button)
{
    // Ends this function alone: the test is marked as failed, but the caller goes on.
    ASSERT_TRUE(item);
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(view, button, modifiers, centre.toPoint());
    // Gives the handlers and whatever they queue time to run before the caller checks the outcome.
    testsupport::spin(std::chrono::milliseconds(20));
}

} // namespace historytest
