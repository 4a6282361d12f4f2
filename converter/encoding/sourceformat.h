#pragma once
// Reads the decoder's record of the source's own samples (plain PCM, floating point, or the
// extensible form with its significant bits and speaker mask) into the layout the newer types'
// encoder takes. Apart from the encoder, so that the volume step can use it without FFmpeg.

#include "platform/ffencode/audioencoder.h"
#include "platform/win/wintypes.h"

// False for a record that is no PCM or floating point, or whose block alignment does not fit.
bool SourceLayoutOf(const WAVEFORMATEX* format, ffencode::PcmLayout* layout);
