#pragma once
// The volume step that every PCM block passes through on its way from the decoder to an encoder.

// Scales interleaved little-endian PCM in place by volume percent (100 leaves it untouched).
// 16-bit: byteCount / 2 signed samples (an odd last byte stays); 8-bit: byteCount unsigned
// samples centred on 127. Other widths are left untouched. Each result is product + 0.5
// truncated toward zero, then clamped to the sample range, so -3.2 becomes -2.
void ScaleVolume(void* block, int byteCount, int volume, int bitsPerSample);
