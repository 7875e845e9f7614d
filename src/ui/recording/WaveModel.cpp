/*
 * Turns recorder levels or a sine wave into a height and an opacity per bar. Setters such as
 * setState() store their input and call inputsUpdated(), which switches the phase timer and
 * recomputes at once; setLevels() instead waits for the single-shot frame timer, and tick()
 * recomputes through setPhase(). recompute() feeds barValues() into barHeight() and barOpacity(),
 * and emits barsChanged() only when a result differs.
 */
#include "ui/recording/WaveModel.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <cmath>

namespace {
constexpr double kPi = 3.14159265358979323846;
}

QList<int> WaveModel::barValues(RecordingState state, const QList<int>& levels, int waveCount, int waveHeight,
                                double phase)
{
    QList<int> values;
    if (state == RecordingState::Recording) {
        values.reserve(levels.size());
        for (int level : levels)
            values << level * 2;
    } else if (waveCount > 0) {
        // Before the cap at waveHeight the wave swings between 0 and 20 while initializing, and
        // between 10 and 40 in the other states.
        const double a = state == RecordingState::Initializing ? 10 : 15;
        const double b = state == RecordingState::Initializing ? 10 : 25;
        values.reserve(waveCount);
        for (int i = 0; i < waveCount; ++i)
            values << int(std::sin(double(i) * 4 * kPi / waveCount + phase) * a + b);
    }
    for (int& v : values)
        v = std::min(v, waveHeight);
    // Keeps the end of the list: 120 levels with a waveCount of 100 lose their first 20. A
    // negative count leaves no bars.
    if (values.size() > waveCount)
        values = values.mid(values.size() - std::max(waveCount, 0));
    return values;
}

double WaveModel::barHeight(int index, int value, int waveCount, int waveHeight)
{
    if (value < 3)
        return 2;
    // Half a sine arch over waveCount scales the value: with 100 bars, a value of 40 gives 40 at
    // index 50 and about 28 at index 25.
    const double hump = waveCount > 0 ? std::sin(kPi * index / waveCount) : 0;
    return std::clamp(hump * std::max(value, 2), 0.0, double(waveHeight));
}

double WaveModel::barOpacity(int index, double height, int waveHeight, RecordingState state, int progress,
                             bool minimized)
{
    // A bar of 25 in a height of 50 gets 0.7, or 1.2 once progress has passed it. The sum is not
    // capped here; WaveBars::paint() clamps it to 1.
    double opacity = (waveHeight > 0 ? height / waveHeight : 0) + 0.2;
    if (state == RecordingState::Processing) {
        // Progress is compared with the bar index itself: 60 brightens indexes 0 to 59, or 0 to 19
        // when minimized.
        const int limit = minimized ? progress / 3 : progress;
        if (index < limit)
            opacity += 0.5;
    }
    return std::max(0.3, opacity);
}

bool WaveModel::isMoving(RecordingState state)
{
    return state == RecordingState::Initializing || state == RecordingState::Processing;
}

double WaveModel::advancedPhase(double phase, RecordingState state)
{
    if (!isMoving(state))
        return phase;
    phase += kPhaseStep;
    // Subtracting a full turn rather than resetting to 0 keeps the remainder, so the wave does not
    // jerk. A turn is 60 steps, about 0.78 s at 13 ms each.
    if (phase >= 2 * kPi)
        phase -= 2 * kPi;
    return phase;
}

WaveModel::WaveModel(QObject* parent)
    : QObject(parent)
{
    timer_.setInterval(kTickIntervalMs);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &WaveModel::tick);
    frame_.setSingleShot(true);
    frame_.setTimerType(Qt::PreciseTimer);
    frame_.setInterval(frameIntervalMs());
    connect(&frame_, &QTimer::timeout, this, &WaveModel::recompute);
    // Fills the lists from the default inputs, so a view has bars before any setter is called.
    recompute();
}

int WaveModel::frameIntervalMs()
{
    // Without a QGuiApplication there is no screen to ask, and the rate falls back to 60.
    const QScreen* screen
        = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::primaryScreen() : nullptr;
    const double rate = screen && screen->refreshRate() > 1 ? screen->refreshRate() : 60.0;
    return std::max(1, int(1000.0 / rate));
}

void WaveModel::setShown(bool shown)
{
    if (shown == shown_)
        return;
    shown_ = shown;
    inputsUpdated();
}

void WaveModel::setState(RecordingState state)
{
    if (state == state_)
        return;
    state_ = state;
    inputsUpdated();
}

// Only an idle frame timer is started: restarting a running one would push the bars back with
// every buffer.
void WaveModel::setLevels(const QList<int>& levels)
{
    if (levels == levels_)
        return;
    levels_ = levels;
    emit inputsChanged();
    // Several buffers within one frame give one change of the bars.
    if (!frame_.isActive())
        frame_.start();
}

void WaveModel::setProgress(int progress)
{
    if (progress == progress_)
        return;
    progress_ = progress;
    inputsUpdated();
}

void WaveModel::setIsMinimized(bool minimized)
{
    if (minimized == minimized_)
        return;
    minimized_ = minimized;
    inputsUpdated();
}

void WaveModel::setWaveCount(int count)
{
    if (count == waveCount_)
        return;
    waveCount_ = std::max(0, count);
    inputsUpdated();
}

void WaveModel::setWaveHeight(int height)
{
    if (height == waveHeight_)
        return;
    waveHeight_ = height;
    inputsUpdated();
}

void WaveModel::setPhase(double phase)
{
    if (phase == phase_)
        return;
    phase_ = phase;
    emit phaseChanged();
    recompute();
}

void WaveModel::inputsUpdated()
{
    // The timer runs only in the moving states while shown: a tick elsewhere would
    // change nothing on screen.
    const bool run = isMoving(state_) && shown_;
    if (run && !timer_.isActive())
        timer_.start();
    else if (!run && timer_.isActive())
        timer_.stop();
    // Comes after the timer switch because animating reads the timer and notifies through this
    // signal.
    emit inputsChanged();
    recompute();
}

void WaveModel::tick()
{
    setPhase(advancedPhase(phase_, state_));
}

void WaveModel::recompute()
{
    // This pass already uses the latest levels, so a pending frame would only repeat it.
    frame_.stop();
    const QList<int> values = barValues(state_, levels_, waveCount_, waveHeight_, phase_);
    QList<double> heights, opacities;
    heights.reserve(values.size());
    opacities.reserve(values.size());
    for (int i = 0; i < values.size(); ++i) {
        const double h = barHeight(i, values.at(i), waveCount_, waveHeight_);
        heights << h;
        opacities << barOpacity(i, h, waveHeight_, state_, progress_, minimized_);
    }
    if (heights == heights_ && opacities == opacities_)
        return;
    heights_ = heights;
    opacities_ = opacities;
    emit barsChanged();
}
