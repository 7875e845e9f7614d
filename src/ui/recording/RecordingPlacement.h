#pragma once

#include <QPoint>
#include <QRect>

// Where the recording window goes while another window of ours (the onboarding) is open
// and must stay readable beside it.
namespace RecordingPlacement {

inline constexpr int kGap = 12;

struct Frames {
    QPoint recording; // top-left of the recording window's frame
    QPoint other; // top-left of the other window's frame
};

// The recording frame stays where it is when it is clear of the other frame; else it goes
// to the bottom centre of the visible area, and the other frame moves up (not past the
// area's top) until kGap lies between them.
Frames clearOf(const QRect& recording, const QRect& other, const QRect& visibleArea);

} // namespace RecordingPlacement
