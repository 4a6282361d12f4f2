#pragma once
// Wide (UTF-16) text back to the narrow UTF-8 of this platform, for the wide paths the platform
// interfaces take. A path's bytes that are not UTF-8 (a Latin-1 or Shift-JIS name from an old
// library) travel inside wide text as U+DC80..U+DCFF, one unit per byte, and come back as those
// bytes, so such a file opens by its own name.

#include <string>

namespace wavro::win {

// Unpaired surrogates other than U+DC80..U+DCFF become U+FFFD.
std::string NarrowFromWide(const char16_t* text);

}  // namespace wavro::win
