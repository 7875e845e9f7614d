/*
 * Maps the recording state to the icon, word and dot colour shown for it, turns result text into
 * HTML and computes heights for the window's parts. The functions keep no state, so each result
 * depends on the arguments alone.
 */
#include "ui/recording/RecordingFormat.h"

#include "ui/kit/Assets.h"
#include "ui/kit/HTMLConverter.h"

#include <algorithm>

namespace {
const QString kMarker = QStringLiteral("{{ preresultText }}");
constexpr int kRealtimeChunkHeight = 150;
constexpr int kRealtimeMaxVisibleChunks = 3;
} // namespace

QString RecordingFormat::statusIcon(RecordingState state)
{
    switch (state) {
    case RecordingState::Initializing: return AssetName::iconLoading;
    case RecordingState::Ready: return AssetName::icon;
    case RecordingState::Recording: return AssetName::iconRecording;
    case RecordingState::Processing:
    case RecordingState::Printing: return AssetName::iconWorking;
    case RecordingState::Complete: return AssetName::iconComplete;
    }
    // Reached only by a value outside the enumerators above.
    return AssetName::icon;
}

QString RecordingFormat::statusText(RecordingState state)
{
    switch (state) {
    case RecordingState::Initializing: return QStringLiteral("Starting up");
    case RecordingState::Ready: return QStringLiteral("Ready");
    case RecordingState::Recording: return QStringLiteral("Recording");
    case RecordingState::Processing:
    case RecordingState::Printing: return QStringLiteral("Processing");
    case RecordingState::Complete: return QStringLiteral("Done");
    }
    return {};
}

QString RecordingFormat::progressText(int progress)
{
    return QString::number(progress) + u'%';
}

// Ready and Complete have an alpha of 0, so their dot is invisible although the colour has red,
// green and blue parts.
QColor RecordingFormat::dotColor(RecordingState state)
{
    switch (state) {
    case RecordingState::Initializing: return QColor(0xff, 0xcc, 0x00);
    case RecordingState::Ready: return QColor(255, 255, 255, 0);
    case RecordingState::Recording: return QColor(0xff, 0x3b, 0x30);
    case RecordingState::Processing:
    case RecordingState::Printing: return QColor(0x0a, 0x84, 0xff);
    case RecordingState::Complete: return QColor(0x34, 0xc7, 0x59, 0);
    }
    return Qt::transparent;
}

QString RecordingFormat::resultHTML(const QString& resultText)
{
    return HTMLConverter::convert(resultText, true);
}

QString RecordingFormat::preresultHTML(const QString& resultText, const QString& preresultText)
{
    // The marker goes through the converter in place of the interim text, so it ends up inside the
    // last paragraph's markup and can be swapped for the span afterwards.
    const QString html = HTMLConverter::convert(resultText + u' ' + kMarker, true);
    QString escaped = preresultText;
    // The ampersand has to go first: replaced later, it would turn the "&lt;" made from "<" into
    // "&amp;lt;". Escaping also comes before the span is added, whose own tags must stay intact.
    escaped.replace(u'&', QStringLiteral("&amp;"))
        .replace(u'<', QStringLiteral("&lt;"))
        .replace(u'>', QStringLiteral("&gt;"))
        .replace(u'"', QStringLiteral("&quot;"))
        .replace(u'\'', QStringLiteral("&#39;"));
    const QString span = QStringLiteral("<span style=\"color: gray\">") + escaped + QStringLiteral("</span>");
    QString out = html;
    out.replace(kMarker, span);
    return out;
}

int RecordingFormat::realtimeHeight(int chunkCount)
{
    // A negative count is treated as 0. Two chunks give 300, and five are held at 450.
    return std::min(kRealtimeChunkHeight * std::max(chunkCount, 0), kRealtimeChunkHeight * kRealtimeMaxVisibleChunks);
}

double RecordingFormat::htmlDisplayHeight(double measuredHeight, bool minimized)
{
    // A measured 100 gives 140; 700 gives 600, or 200 when minimised.
    return std::min(measuredHeight + 40, minimized ? 200.0 : 600.0);
}

int RecordingFormat::modeSwitchHeight(int modeCount)
{
    // One mode gives 80 + 20 = 100, three give 135 + 20 = 155.
    return std::max(45 * modeCount, 80) + 20;
}
