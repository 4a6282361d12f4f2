#pragma once
// The status text of a running conversion: percent, processing time so far and the time still
// needed, extrapolated from the speed so far.

#include <cstdint>
#include <string>

// percent: the decoder's progress, 0 to 100; totalMs: processing time of the current pass;
// firstOfTwoPasses: the first pass of a two-pass WMA conversion.
// English: "%3.0f %" then " (hh:mm:ss/hh:mm:ss)"; Japanese uses "／" and the pass label
// "【1パス目】".
std::string FormatProgressText(double percent, std::uint32_t totalMs, bool firstOfTwoPasses,
                               bool japanese);
