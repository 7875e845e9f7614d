/*
 * Turns a recording's audio into bar heights and presents them as a list model whose drawn height
 * and opacity follow the playback position and the hovered bar. A width change arms a timer, the
 * timer calls reload, a pool thread reads the file, and setStored swaps in the result on the
 * application's thread. Only the base heights are stored. The drawn look is worked out from them,
 * current_ and hover_ on each read, so a change of either must be followed by dataChanged for the
 * affected rows.
 */
#include "ui/history/WaveformModel.h"

#include "core/Logging.h"
#include "history/Recording.h"

#include <QCoreApplication>
#include <QPointer>
#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace Waveform {

int segmentCount(double w)
{
    // Infinite and NaN widths are caught before the int conversions, which have no defined result
    // for them. A width of 550 gives 110 bars, 650 gives 130 and 800 gives 200.
    if (!std::isfinite(w) || w < 5.0)
        return 0;
    return w > 650.0 ? int(w * 0.25) : int(w / 5.0);
}

QList<int> heights(const std::vector<float>& levels)
{
    float peak = 1.0f;
    if (!levels.empty())
        peak = *std::max_element(levels.begin(), levels.end());
    QList<int> out;
    out.reserve(qsizetype(levels.size()));
    for (float s : levels) {
        // With a peak of 1, a level of 0.5 becomes 0.5 * 48 + 2 = 26. A peak and level of 0 give 0
        // / 0, which is not finite and ends as height 0.
        const float t = (s - 0.0f) / (peak - 0.0f);
        if (!std::isfinite(t)) {
            out.append(0);
            continue;
        }
        const int h = int(t * (maxWaveHeight - minWaveHeight) + minWaveHeight);
        out.append(std::max(h, 0));
    }
    return out;
}

// Works on its arguments alone, so reload can call it on a pool thread. A failed read yields an
// empty list, which setStored then shows as no bars.
QList<int> loadWaveHeights(const QString& audioPath, int bars)
{
    if (bars < 1)
        return {};
    QString error;
    const auto levels = loadFloatSamples(audioPath, bars, &error);
    if (!levels) {
        qCCritical(lcHistory).noquote() << QStringLiteral("Error reading the audio file: ") + error;
        return {};
    }
    return heights(*levels);
}

double secondsPerSegment(std::int64_t durationMs, int bars)
{
    // Integer division drops the part second first: 61900 ms over 100 bars is 61 / 100 = 0.61.
    // With no bars the result is infinite or NaN, and currentSegment turns both into bar 0.
    return double(durationMs / 1000) / double(bars);
}

std::int64_t currentSegment(double playbackTime, double sps)
{
    if (sps == 0.0 || std::isnan(sps))
        return 0;
    const double c = std::trunc(playbackTime / sps);
    if (!std::isfinite(c))
        return 0;
    return std::int64_t(c);
}

Bar bar(int index, int storedHeight, std::int64_t current, std::optional<int> hoverIndex)
{
    const int full = int(maxWaveHeight);
    // Hover is tested first, so a bar that is both hovered and current reports hovered.
    if (hoverIndex == index)
        return {full, 1.0, true};
    if (index == current)
        return {full, 1.0, false};
    const std::int64_t d = std::llabs(std::int64_t(index) - current);
    // Neighbours taper off: a stored height of 10 is drawn as 25, 20 and 15 at distances 1, 2 and
    // 3, with opacities 0.75, 0.5 and 0.25. The cap keeps a tall neighbour within the full height.
    if (d >= 1 && d <= 3)
        return {std::min(storedHeight + int(4 - d) * 5, full), double(4 - d) * 0.25, false};
    return {storedHeight, 0.25, false};
}

} // namespace Waveform

WaveformModel::WaveformModel(QObject* parent)
    : QAbstractListModel(parent)
{
    drawWaveTimer_.setSingleShot(true);
    drawWaveTimer_.setInterval(100);
    connect(&drawWaveTimer_, &QTimer::timeout, this, [this] {
        // One reload after the last width change.
        reload(audioPath_);
    });
}

int WaveformModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(stored_.size());
}

QVariant WaveformModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= stored_.size())
        return {};
    const Waveform::Bar b = Waveform::bar(index.row(), stored_.at(index.row()), current_, hover_);
    switch (role) {
    case HeightRole: return b.height;
    case OpacityRole: return b.opacity;
    case HoveredRole: return b.hovered;
    case CurrentRole: return index.row() == current_;
    default: return {};
    }
}

QHash<int, QByteArray> WaveformModel::roleNames() const
{
    return {{HeightRole, "barHeight"}, {OpacityRole, "barOpacity"}, {HoveredRole, "hovered"}, {CurrentRole, "current"}};
}

void WaveformModel::setAvailableWidth(double width)
{
    if (width == availableWidth_)
        return;
    availableWidth_ = width;
    emit availableWidthChanged();
    drawWaveTimer_.start();
}

void WaveformModel::setRecording(const QString& audioPath, std::int64_t durationMs)
{
    // The path is only stored here; reading happens in reload. A new duration changes the seconds
    // per bar, so the current bar is worked out again and every row refreshed.
    audioPath_ = audioPath;
    if (durationMs_ != durationMs) {
        durationMs_ = durationMs;
        setPlaybackTime(playbackTime_);
        current_ = Waveform::currentSegment(playbackTime_, secondsPerSegment());
        refreshBars();
    }
}

double WaveformModel::secondsPerSegment() const
{
    return Waveform::secondsPerSegment(durationMs_, int(stored_.size()));
}

int WaveformModel::currentSegmentInt() const
{
    return int(std::clamp<std::int64_t>(current_, -1, std::numeric_limits<int>::max()));
}

void WaveformModel::setPlaybackTime(double seconds)
{
    playbackTime_ = seconds;
    const std::int64_t next = Waveform::currentSegment(playbackTime_, secondsPerSegment());
    if (next == current_)
        return;
    const std::int64_t previous = current_;
    current_ = next;
    // Only the bars within 3 of the old and the new position change.
    auto span = [this](std::int64_t c) {
        // With 110 bars, position 200 gives first 110 and last 109, so nothing is refreshed. An
        // empty list gives 0 and -1, and the check below matters there because refreshBars takes a
        // negative last as the final row.
        const int first = int(std::clamp<std::int64_t>(c - 3, 0, stored_.size()));
        const int last = int(std::clamp<std::int64_t>(c + 3, -1, stored_.size() - 1));
        if (first <= last)
            refreshBars(first, last);
    };
    span(previous);
    span(next);
    emit barsChanged();
}

void WaveformModel::reload(const QString& audioPath)
{
    // Reads can finish out of order, so each reload takes a number and only the latest may replace
    // the bars. pending_ counts outdated reads too, so loaded waits until every started read has
    // come back.
    const quint64 generation = ++generation_;
    const int bars = Waveform::segmentCount(availableWidth_);
    ++pending_;
    QPointer<WaveformModel> self(this);
    QThreadPool::globalInstance()->start([self, audioPath, bars, generation] {
        QList<int> heights = Waveform::loadWaveHeights(audioPath, bars);
        // Handed to the application object's thread, where self is checked.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, heights = std::move(heights), generation]() mutable {
                if (!self)
                    return;
                --self->pending_;
                if (generation == self->generation_)
                    self->setStored(std::move(heights));
                if (self->pending_ == 0)
                    emit self->loaded();
            },
            Qt::QueuedConnection);
    });
}

void WaveformModel::setStored(QList<int> heights)
{
    const int before = count();
    beginResetModel();
    stored_ = std::move(heights);
    // Must follow the assignment, since secondsPerSegment divides by the new bar count, and
    // belongs inside the reset so that views do not pair new heights with an old position.
    current_ = Waveform::currentSegment(playbackTime_, secondsPerSegment());
    endResetModel();
    if (before != count())
        emit countChanged();
    emit barsChanged();
}

void WaveformModel::refreshBars(int first, int last)
{
    if (stored_.isEmpty())
        return;
    if (last < 0)
        last = int(stored_.size()) - 1;
    emit dataChanged(index(first), index(last));
}

void WaveformModel::enter(int i)
{
    const auto before = hover_;
    hover_ = i;
    if (before && *before >= 0 && *before < stored_.size())
        refreshBars(*before, *before);
    if (i >= 0 && i < stored_.size())
        refreshBars(i, i);
    emit hoverIndexChanged();
}

void WaveformModel::leave(int i)
{
    // Moving from bar 4 to bar 5 may deliver enter(5) before leave(4); the late leave must not
    // clear the new hover.
    if (hover_ != i)
        return;
    hover_.reset();
    if (i >= 0 && i < stored_.size())
        refreshBars(i, i);
    emit hoverIndexChanged();
}

void WaveformModel::click(int i)
{
    // Only asks for the seek; current_ moves once setPlaybackTime is called. At 0.61 s per bar,
    // bar 20 asks for 12.2 s.
    emit seekRequested(double(i) * secondsPerSegment());
}
