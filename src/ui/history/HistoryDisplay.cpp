/*
 * Turns a recording's metadata into what the history detail view shows: the available modes, the
 * text of each mode, and the rows of the sidebar. The functions keep no state and work only from
 * their arguments. An AI result counts only when it is not empty, and speaker labels are a
 * stricter condition than segments; the choice of modes rests on these two tests.
 */
#include "ui/history/HistoryDisplay.h"

#include <cmath>

namespace HistoryDisplay {

QString title(DisplayMode mode)
{
    switch (mode) {
    case DisplayMode::Voice: return QStringLiteral("Dictated voice result");
    case DisplayMode::Speakers: return QStringLiteral("Speakers separated");
    case DisplayMode::Ai: return QStringLiteral("AI Processed result");
    }
    // Reached only for a value outside the enum. With no default case, compilers can warn when a
    // new mode is not handled.
    return {};
}

QString icon(DisplayMode mode)
{
    switch (mode) {
    case DisplayMode::Voice: return QStringLiteral("waveform");
    case DisplayMode::Speakers: return QStringLiteral("person.2.fill");
    case DisplayMode::Ai: return QStringLiteral("brain.fill");
    }
    return {};
}

QString shortTitle(DisplayMode mode)
{
    switch (mode) {
    case DisplayMode::Voice: return QStringLiteral("Voice");
    case DisplayMode::Speakers: return QStringLiteral("Segments");
    case DisplayMode::Ai: return QStringLiteral("AI");
    }
    return {};
}

bool hasAiResult(const RecordingMetadata& m)
{
    return m.llmResult && !m.llmResult->isEmpty();
}

bool hasSpeakers(const RecordingMetadata& m)
{
    for (const Segment& s : m.segments) {
        if (s.speaker)
            return true;
    }
    return false;
}

// Asks for labelled segments, while modeOptions is content with any segment. A recording with
// three unlabelled segments and no AI result opens in Voice but still offers Speakers.
DisplayMode initialMode(const RecordingMetadata& m)
{
    if (hasAiResult(m))
        return DisplayMode::Ai;
    if (hasSpeakers(m))
        return DisplayMode::Speakers;
    return DisplayMode::Voice;
}

QList<DisplayMode> modeOptions(const RecordingMetadata& m)
{
    QList<DisplayMode> options{DisplayMode::Voice};
    if (!m.segments.isEmpty())
        options.append(DisplayMode::Speakers);
    if (hasAiResult(m))
        options.append(DisplayMode::Ai);
    return options;
}

// True exactly when modeOptions would return Voice alone; a change to one condition must be made
// in both.
bool switchDisabled(const RecordingMetadata& m)
{
    return !hasAiResult(m) && m.segments.isEmpty();
}

// The requested page is only overruled, not changed, so the same state shows speakers again for a
// recording that has labels.
bool sidebarShowsSpeakers(SidebarState state, const RecordingMetadata& m)
{
    return state == SidebarState::Speakers && hasSpeakers(m);
}

// The blank line follows the last block too, and the result is empty when no group has a speaker.
QString speakersText(const QList<HistorySegment>& groups, const QList<RecordingSpeaker>& saved)
{
    QString text;
    for (const HistorySegment& g : groups) {
        if (!g.speaker)
            continue;
        text += speakerDisplayName(g, saved) + QStringLiteral(": ") + g.text + QStringLiteral("\n\n");
    }
    return text;
}

// The groups must come from the same recording as m, since their speaker names are looked up in
// m.speakers.
QString displayedText(DisplayMode mode, const RecordingMetadata& m, const QList<HistorySegment>& groups)
{
    switch (mode) {
    case DisplayMode::Voice: return m.result;
    case DisplayMode::Speakers: return speakersText(groups, m.speakers);
    case DisplayMode::Ai: return m.llmResult.value_or(QString());
    }
    return {};
}

bool isSegmentActive(double playbackTime, float start, float end)
{
    // Narrowing puts the position at the precision of the bounds. As a float 2.3 is slightly below
    // the double 2.3, so without this a position of 2.3 would miss a segment ending at 2.3.
    const float t = float(playbackTime);
    // Both ends count: at 2.5, segments 0 to 2.5 and 2.5 to 4 are both active.
    return t >= start && t <= end;
}

QString positionLabel(double seconds)
{
    // Converting NaN or infinity to an integer is undefined, so such positions read as 0.
    // Fractions are cut, not rounded: 61.9 gives 61, passed on as 61000.
    const double whole = std::isfinite(seconds) ? std::trunc(seconds) : 0.0;
    return formatClock(std::int64_t(whole) * 1000);
}

// Gives 11 fixed rows and up to three optional ones: Mode, Language Model and Prompt.
QList<DetailRow> detailRows(const Recording& r, const std::function<QString(const QString&)>& languageName)
{
    const RecordingMetadata& m = r.metadata;
    const QString recording = QStringLiteral("Recording");
    const QString configuration = QStringLiteral("Configuration");
    auto yesNo = [](bool value) { return value ? QStringLiteral("Yes") : QStringLiteral("No"); };

    QList<DetailRow> rows{
        {recording, QStringLiteral("Duration"), r.durationString},
        {recording, QStringLiteral("Processing time"), r.processingTimeString},
        {recording, QStringLiteral("Taken at"), r.datetimeISOString},
    };
    if (m.modeName && !m.modeName->isEmpty())
        rows.append({configuration, QStringLiteral("Mode"), *m.modeName});
    rows.append({configuration, QStringLiteral("Voice Model"), m.modelName});
    // Unlike Mode above, a name that is present but empty still gets its row.
    if (m.languageModelName)
        rows.append({configuration, QStringLiteral("Language Model"), *m.languageModelName});
    rows.append({configuration, QStringLiteral("Language"),
                 languageName ? languageName(m.languageSelected) : m.languageSelected});
    rows.append({configuration, QStringLiteral("English Translation Enabled"), yesNo(m.translationEnabled)});
    rows.append({configuration, QStringLiteral("Realtime Enabled"), yesNo(m.realtimeEnabled)});
    rows.append({configuration, QStringLiteral("Separate Speakers Enabled"), yesNo(m.separateSpeakersEnabled)});
    rows.append({configuration, QStringLiteral("System Audio Enabled"), yesNo(m.systemAudioEnabled)});
    rows.append({configuration, QStringLiteral("App Context Enabled"), yesNo(m.applicationContextEnabled)});
    rows.append({configuration, QStringLiteral("App version"), m.appVersion});
    // Depends on the AI result, not on the prompt, so a prompt without a result is not listed.
    if (hasAiResult(m))
        rows.append({QStringLiteral("Prompt"), QString(), m.prompt});
    return rows;
}

} // namespace HistoryDisplay
