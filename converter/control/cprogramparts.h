#pragma once
// The program's own decoder and encoders, plugged into the conversion job.

#include "converter/control/cconversionjob.h"

// A new graph decoder for every conversion; one WAV writer, MP3 bridge and WMA writer for the
// job's whole life. The decoder decodes on as many threads as the codec and the processors allow:
// what converts one file at a time wants.
CConversionParts MakeProgramParts();
// A thread budget: as many threads as the processors this process may run on.
inline constexpr DWORD kDecodeThreadsAll = 0;
// The same with another stall guard for the decoder (milliseconds it waits for a sample before it
// takes the input for stalled) and another thread budget: a front end that converts several
// files at once gives each decoder one thread, so that they do not crowd the processors.
CConversionParts MakeProgramParts(DWORD sampleTimeoutMs, DWORD decodeThreads = kDecodeThreadsAll);
