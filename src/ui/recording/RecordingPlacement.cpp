/*
 * Computes new top-left corners for two windows so that the recording window does not cover the
 * other.
 */
#include "ui/recording/RecordingPlacement.h"

#include <algorithm>

namespace RecordingPlacement {

Frames clearOf(const QRect& recording, const QRect& other, const QRect& visibleArea)
{
    // A recording frame partly outside the area is moved even without an overlap.
    if (!recording.intersects(other) && visibleArea.contains(recording))
        return {recording.topLeft(), other.topLeft()};
    const QPoint below(visibleArea.x() + (visibleArea.width() - recording.width()) / 2,
                       visibleArea.y() + visibleArea.height() - recording.height());
    QPoint moved = other.topLeft();
    // With below.y() 600, a 400 high frame at 300 moves to 188.
    if (other.y() + other.height() + kGap > below.y())
        moved.setY(std::max(visibleArea.y(), below.y() - kGap - other.height()));
    return {below, moved};
}

} // namespace RecordingPlacement
