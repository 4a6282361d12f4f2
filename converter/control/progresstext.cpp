/*
 * Builds the text from whole seconds, extrapolating the time left from the share already done.
 */
#include "converter/control/progresstext.h"

#include <cstdio>

std::string FormatProgressText(double percent, std::uint32_t totalMs, bool firstOfTwoPasses,
                               bool japanese) {
  const double elapsed = totalMs / 1000.0;
  std::uint32_t remaining = 0;
  // At 25 percent after 10 seconds this gives 75 * 10 / 25 = 30 seconds; at 0 percent the division
  // is skipped and 0 stays.
  if (percent > 0) remaining = static_cast<std::uint32_t>((100.0 - percent) * elapsed / percent);
  const auto e = static_cast<std::uint32_t>(elapsed);
  const auto r = remaining;

  char timeText[96];
  std::snprintf(timeText, sizeof timeText, "(%02u:%02u:%02u%s%02u:%02u:%02u)", e / 3600,
                e % 3600 / 60, e % 60, japanese ? "／" : "/", r / 3600, r % 3600 / 60, r % 60);
  char percentText[32];
  std::snprintf(percentText, sizeof percentText, "%3.0f %%", percent);

  std::string text;
  if (firstOfTwoPasses) text = japanese ? "【1パス目】" : "[1pass]";
  text += percentText;
  text += ' ';
  text += timeText;
  return text;
}
