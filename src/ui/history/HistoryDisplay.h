#pragma once

#include "history/HistorySegmentModel.h"
#include "history/Recording.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// What the detail view's main column shows, and the page of its right-hand sidebar.
namespace HistoryTypes {
Q_NAMESPACE
QML_ELEMENT

enum class DisplayMode { Voice, Speakers, Ai };
Q_ENUM_NS(DisplayMode)

enum class SidebarState { Detail, Speakers };
Q_ENUM_NS(SidebarState)
} // namespace HistoryTypes

using HistoryTypes::DisplayMode;
using HistoryTypes::SidebarState;

namespace HistoryDisplay {

QString title(DisplayMode mode); // "Dictated voice result", ...
QString icon(DisplayMode mode); // "waveform", "person.2.fill", "brain.fill"
QString shortTitle(DisplayMode mode); // "Voice", "Segments", "AI"

// A present and non-empty language-model result.
bool hasAiResult(const RecordingMetadata& metadata);
// At least one segment carries a speaker.
bool hasSpeakers(const RecordingMetadata& metadata);

// The mode a newly selected recording opens in: ai, else speakers when labelled, else voice.
DisplayMode initialMode(const RecordingMetadata& metadata);
// voice; speakers for any segment; ai for a non-empty language-model result.
QList<DisplayMode> modeOptions(const RecordingMetadata& metadata);
// No language-model result and no segments.
bool switchDisabled(const RecordingMetadata& metadata);
// The sidebar shows the speakers page only for a recording with labelled segments.
bool sidebarShowsSpeakers(SidebarState state, const RecordingMetadata& metadata);

// One "<name>: <text>\n\n" block per labelled group; unlabelled groups are left out.
QString speakersText(const QList<HistorySegment>& groups, const QList<RecordingSpeaker>& saved);
QString displayedText(DisplayMode mode, const RecordingMetadata& metadata, const QList<HistorySegment>& groups);

// The playback position lies in [start, end], compared in 32-bit floats.
bool isSegmentActive(double playbackTime, float start, float end);

// formatClock of the whole seconds of a position.
QString positionLabel(double seconds);

// One row of the details sidebar.
struct DetailRow {
    QString section; // "Recording", "Configuration", "Prompt"
    QString label;
    QString value;
    bool operator==(const DetailRow&) const = default;
};
// The rows of the details sidebar, in order. languageName maps a language code to its
// name. The "Prompt" section (one row, empty label) is there only for a non-empty
// language-model result.
QList<DetailRow> detailRows(const Recording& recording, const std::function<QString(const QString&)>& languageName);

} // namespace HistoryDisplay
