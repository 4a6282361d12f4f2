/*
 * Works out the frames of the closing jump and plays them in a pop-up window, blocking the caller
 * until the last one. PlayJump photographs the screen first, then composes each frame in memory
 * and copies it over in one go.
 */
#include "converter/settings/jumpanimation.h"

#include <chrono>
#include <cstdlib>
#include <thread>

#include "converter/settings/cmemdc.h"
#include "platform/afx/afxwnd.h"

std::vector<JumpFrame> JumpFrames(int w, int h) {
  std::vector<JumpFrame> frames;
  for (int e = 100; e > 0; e /= 3) {
    for (int o = -e; o <= e; o += 5) {
      const int m = e - std::abs(o);
      // The window sits at (w/2, h/2) in the area. For w = 200 and m = 100 the shadow starts at x
      // 300, while the picture spans 0 to 400, twice its width.
      const int sx = w / 2 + m * w / 100;
      const int sy = h / 2 + m * h / 100;
      // m percent larger around the window's own centre.
      frames.push_back({CRect(sx, sy, sx + w, sy + h),
                        CRect(w / 2 - m * w / 200, h / 2 - m * h / 200, (3 * w + m * w / 100) / 2,
                              (3 * h + m * h / 100) / 2)});
    }
  }
  return frames;
}

void PlayJump(CWnd& window, const std::function<void(int, CDC&)>& onFrame) {
  RECT place;
  window.GetWindowRect(&place);
  const int w = place.right - place.left;
  const int h = place.bottom - place.top;
  const int x = place.left;
  const int y = place.top;
  if (w <= 0 || h <= 0) return;

  CWindowDC screen(nullptr);
  CMemDC frame;
  CMemDC around;
  CMemDC box;
  if (!frame.Create(&screen, 3 * w, 3 * h) || !around.Create(&screen, 3 * w, 3 * h) ||
      !box.Create(&screen, w, h))
    return;
  // Both pictures are taken before the pop-up exists, or it would appear in them.
  around.BitBlt(0, 0, 3 * w, 3 * h, &screen, x - w / 2, y - h / 2, SRCCOPY);
  box.BitBlt(0, 0, w, h, &screen, x, y, SRCCOPY);

  CWnd popup;
  if (!popup.CreateEx(0, AfxRegisterWndClass(0), "", 0xD0000000, x - w / 2, y - h / 2, 3 * w, 3 * h,
                      nullptr, 0))
    return;
  CDC* target = popup.GetDC();
  const CRect whole(0, 0, w, h);
  int index = 0;
  for (const JumpFrame& f : JumpFrames(w, h)) {
    // Fresh surroundings erase the previous frame; the shadow comes next so that the picture
    // covers it.
    frame.BitBlt(0, 0, 3 * w, 3 * h, &around, 0, 0, SRCCOPY);
    frame.FillSolidRect(&f.shadow, RGB(0, 0, 0));
    frame.Stretch(&box, f.image, whole, SRCCOPY);
    target->BitBlt(0, 0, 3 * w, 3 * h, &frame, 0, 0, SRCCOPY);
    if (onFrame) onFrame(index, frame);
    ++index;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  popup.ReleaseDC(target);
  popup.DestroyWindow();
}
