// Window pixels of positions computed in doubles.
#pragma once

namespace vez {

// The whole pixels of v, truncated toward zero as a plain conversion does. A
// value far off any window (a lock position shifted off the frame, the guide
// steps that follow it) is held at +-1e8: well inside the int range, so that
// neither the conversion nor the drawing's own sums overflow, and still on
// its own side of the window. Not a number gives the negative end.
inline int WindowPixel(double v) {
    constexpr double kFar = 1e8;
    if (!(v > -kFar)) return static_cast<int>(-kFar);
    if (!(v < kFar)) return static_cast<int>(kFar);
    return static_cast<int>(v);
}

}  // namespace vez
