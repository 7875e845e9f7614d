#pragma once

// Whether a compositing manager runs on the default screen of the X display (the
// selection _NET_WM_CM_S<screen> has an owner). Without one, translucent window corners
// show black: such windows shape themselves with a mask instead. False without a display.
bool compositingManagerRunning();
