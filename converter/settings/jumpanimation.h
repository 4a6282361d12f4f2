#pragma once
// The about box's closing "jump": the window's picture grows around its centre and shrinks back
// in rounds that get shorter (41, 14, 5, 2 and 1 frames), with a black shadow that moves away and
// back, over a picture of the screen around the window three times its size.

#include <functional>
#include <vector>

#include "platform/afx/afxdc.h"

class CWnd;

// One frame, in coordinates of the area of 3w by 3h around the window: where the shadow is and
// where the window's picture is stretched to.
struct JumpFrame {
  CRect shadow;
  CRect image;
};

// The frames for a window of w by h pixels, in the order they are shown.
std::vector<JumpFrame> JumpFrames(int w, int h);

// Plays the animation over the window's place on the screen in a pop-up window of its own, which
// is gone afterwards. onFrame, when given, sees each frame's picture (index from 0) as it goes
// onto the screen.
void PlayJump(CWnd& window, const std::function<void(int, CDC&)>& onFrame = {});
