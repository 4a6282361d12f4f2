#pragma once
// The program's own decoder and encoders, plugged into the conversion job.

#include "converter/control/cconversionjob.h"

// A new graph decoder for every conversion; one WAV writer, MP3 bridge and WMA writer for the
// job's whole life.
CConversionParts MakeProgramParts();
// The same with another stall guard for the decoder: milliseconds it waits for a sample before it
// takes the input for stalled.
CConversionParts MakeProgramParts(DWORD sampleTimeoutMs);
