/*
 * Paints a WaveModel's bars and fades their opacity, while heights jump at once. A change in the
 * model runs barsChanged(), which copies the heights and starts a fade for each bar whose target
 * moved; paint() then derives each opacity from the clock and asks for further frames until no
 * fade is left. from_, to_ and fadeStart_ are parallel lists replaced together, and heights_ must
 * match them in length because paint() uses one index for all four.
 */
#include "ui/recording/WaveBars.h"

#include "ui/recording/WaveModel.h"

#include <QPainter>
#include <algorithm>

WaveBars::WaveBars(QQuickItem* parent)
    : QQuickPaintedItem(parent)
{
    // Fade starts are stored as readings of this clock, so it has to run before the first
    // barsChanged().
    clock_.start();
}

void WaveBars::setModel(WaveModel* model)
{
    if (model == model_)
        return;
    // Otherwise the previous model would go on driving this item's repaints.
    if (model_)
        disconnect(model_, nullptr, this, nullptr);
    model_ = model;
    if (model_)
        connect(model_, &WaveModel::barsChanged, this, &WaveBars::barsChanged);
    emit modelChanged();
    barsChanged();
}

void WaveBars::setColor(const QColor& color)
{
    if (color == color_)
        return;
    color_ = color;
    emit colorChanged();
    update();
}

double WaveBars::fadedOpacity(double from, double to, qint64 elapsed)
{
    if (elapsed >= kFadeMs)
        return to;
    // At 50 of 200 ms t is 0.25 and eased 0.125, so a fade from 0.3 to 0.7 shows 0.35.
    const double t = std::max<qint64>(elapsed, 0) / double(kFadeMs);
    const double eased = t < 0.5 ? 2 * t * t : 1 - 2 * (1 - t) * (1 - t);
    return from + (to - from) * eased;
}

double WaveBars::shownOpacity(int index, qint64 now) const
{
    return fadedOpacity(from_.at(index), to_.at(index), now - fadeStart_.at(index));
}

void WaveBars::barsChanged()
{
    const QList<double> heights = model_ ? model_->barHeights() : QList<double>();
    const QList<double> opacities = model_ ? model_->barOpacities() : QList<double>();
    const qint64 now = clock_.elapsed();
    QList<double> from(opacities.size()), to = opacities;
    QList<qint64> start(opacities.size(), now);
    for (int i = 0; i < opacities.size(); ++i) {
        // The members still describe the previous fade here. A bar with a new target starts from
        // the opacity on screen now, so an interrupted fade does not jump.
        if (i < to_.size()) {
            // A bar whose target is unchanged keeps fading where it was.
            from[i] = to_.at(i) == opacities.at(i) ? from_.at(i) : shownOpacity(i, now);
            start[i] = to_.at(i) == opacities.at(i) ? fadeStart_.at(i) : now;
        } else {
            from[i] = opacities.at(i); // a new bar appears at its opacity
        }
    }
    heights_ = heights;
    from_ = from;
    to_ = to;
    fadeStart_ = start;
    // No gap follows the last bar: 100 bars take 100 * 4 - 2 = 398.
    setImplicitWidth(heights_.isEmpty() ? 0 : heights_.size() * (kBarWidth + kSpacing) - kSpacing);
    update();
}

void WaveBars::paint(QPainter* painter)
{
    ++paintCount_;
    const qint64 now = clock_.elapsed();
    const double total = heights_.isEmpty() ? 0 : heights_.size() * (kBarWidth + kSpacing) - kSpacing;
    const double left = (width() - total) / 2;
    const double middle = height() / 2;
    bool fading = false;
    painter->setPen(Qt::NoPen);
    for (int i = 0; i < heights_.size(); ++i) {
        const double opacity = shownOpacity(i, now);
        fading = fading || now - fadeStart_.at(i) < kFadeMs;
        QColor c = color_;
        c.setAlphaF(float(std::clamp(opacity, 0.0, 1.0) * color_.alphaF()));
        painter->setBrush(c);
        const double h = heights_.at(i);
        painter->drawRect(QRectF(left + i * (kBarWidth + kSpacing), middle - h / 2, kBarWidth, h));
    }
    // Painting happens while the scene is synchronised; the next frame is asked for
    // from the item's own thread.
    QMetaObject::invokeMethod(this, &WaveBars::painted, Qt::QueuedConnection);
    // A frame drawn before a fade's end requests another, so the last one lands on the target.
    if (fading)
        QMetaObject::invokeMethod(
            this, [this] { update(); }, Qt::QueuedConnection);
}
