#pragma once
// The volume step that every PCM block passes through on its way from the decoder to an encoder.

// Scales interleaved little-endian PCM in place by volume percent (100 leaves it untouched).
// 16-bit: byteCount / 2 signed samples (an odd last byte stays); 8-bit: byteCount unsigned
// samples centred on 127. Other widths are left untouched. Each result is product + 0.5
// truncated toward zero, then clamped to the sample range, so -3.2 becomes -2.
void ScaleVolume(void* block, int byteCount, int volume, int bitsPerSample);

// Scales interleaved little-endian PCM in place by a linear gain (1.0 leaves it untouched), as
// loudness normalisation asks for finer steps than a percent and for every sample layout: 8 and
// 16 bits as ScaleVolume rounds them, 24 (packed) and 32-bit integers rounded to nearest and
// clamped, 32 and 64-bit floats (isFloat) multiplied and left unclamped. Other layouts stay as they
// are.
void ScaleGain(void* block, int byteCount, double gain, int bitsPerSample, bool isFloat = false);
