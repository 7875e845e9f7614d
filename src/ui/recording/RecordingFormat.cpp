#include "ui/recording/RecordingFormat.h"

#include "ui/kit/Assets.h"
#include "ui/kit/HTMLConverter.h"

#include <algorithm>

using RecordingTypes::DictationState;

namespace {
const QString kMarker = QStringLiteral("{{ preresultText }}");
constexpr int kRealtimeChunkHeight = 150;
constexpr int kRealtimeMaxVisibleChunks = 3;
} // namespace

QString RecordingFormat::statusIcon(DictationState state)
{
    switch (state) {
    case DictationState::Initializing: return AssetName::iconLoading;
    case DictationState::Ready: return AssetName::icon;
    case DictationState::Recording: return AssetName::iconRecording;
    case DictationState::Processing:
    case DictationState::Printing: return AssetName::iconWorking;
    case DictationState::Complete: return AssetName::iconComplete;
    }
    return AssetName::icon;
}

QString RecordingFormat::statusText(DictationState state)
{
    switch (state) {
    case DictationState::Initializing: return QStringLiteral("Starting up");
    case DictationState::Ready: return QStringLiteral("Ready");
    case DictationState::Recording: return QStringLiteral("Recording");
    case DictationState::Processing:
    case DictationState::Printing: return QStringLiteral("Processing");
    case DictationState::Complete: return QStringLiteral("Done");
    }
    return {};
}

QString RecordingFormat::progressText(int progress)
{
    return QString::number(progress) + u'%';
}

QColor RecordingFormat::dotColor(DictationState state)
{
    switch (state) {
    case DictationState::Initializing: return QColor(0xff, 0xcc, 0x00);
    case DictationState::Ready: return QColor(255, 255, 255, 0);
    case DictationState::Recording: return QColor(0xff, 0x3b, 0x30);
    case DictationState::Processing:
    case DictationState::Printing: return QColor(0x0a, 0x84, 0xff);
    case DictationState::Complete: return QColor(0x34, 0xc7, 0x59, 0);
    }
    return Qt::transparent;
}

QString RecordingFormat::resultHTML(const QString& resultText)
{
    return HTMLConverter::convert(resultText, true);
}

QString RecordingFormat::preresultHTML(const QString& resultText, const QString& preresultText)
{
    const QString html = HTMLConverter::convert(resultText + u' ' + kMarker, true);
    QString escaped = preresultText;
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
    return std::min(kRealtimeChunkHeight * std::max(chunkCount, 0), kRealtimeChunkHeight * kRealtimeMaxVisibleChunks);
}

double RecordingFormat::htmlDisplayHeight(double measuredHeight, bool minimized)
{
    return std::min(measuredHeight + 40, minimized ? 200.0 : 600.0);
}

int RecordingFormat::modeSwitchHeight(int modeCount)
{
    return std::max(45 * modeCount, 80) + 20;
}
