#pragma once
// The output types: the item data of the main dialog's type list, the value stored as
// "data"/"Audio" and the type a command line names. One row of the table in outputtype.cpp per
// type says everything the front ends and the job derive from it.
//
// A new type: an enumerator with the next free value (the values are stored, so none is ever
// reused or renumbered), a row in kOutputTypes, and, when no family writes it yet, an
// EncoderFamily with its encoder in the job's parts (see cjobencoder.h). The window's type
// list and the command line's type names come on top.

#include <span>

#include "platform/tags/mediatags.h"

enum OutputType : int {
  kOutputNone = -1,      // no entry of the list selected
  kOutputWav = 0,        // WAV through the codec manager: PCM or any of its compressed formats
  kOutputLayer3Wav = 1,  // an MPEG Layer-3 stream in a WAV container, from the MP3 library
  kOutputMp3 = 2,        // an MP3 file from the MP3 library
  kOutputWma = 3,        // a WMA file from the Windows Media writer
  // The newer types, at the source's own resolution, through FFmpeg's encoders.
  kOutputFlac = 4,
  kOutputOpus = 5,
  kOutputAac = 6,     // in an MP4 file (.m4a)
  kOutputVorbis = 7,  // in an Ogg file
  kOutputAlac = 8,    // in an MP4 file (.m4a)
};

// The encoders that write the types; one family can write several types.
enum class EncoderFamily {
  CodecManagerWav,  // the WAV writer through the codec manager
  Mp3Library,       // the bridge to the MP3 encoder library (MP3 and Layer-3 WAV)
  WmaWriter,        // the Windows Media audio writer
  FFmpegAudio,      // FFmpeg's encoders and muxers for the newer types
};

struct OutputTypeInfo {
  OutputType type;
  const char* extension;  // of the output file, with its dot
  EncoderFamily family;
  TagContainer tags;  // where the tag step puts the input's tags
  // The decoder gives the source's own samples (depth, floating point, every channel) instead
  // of 16-bit PCM of at most two channels.
  bool sourcePcm = false;
};

// Every type, in the order of their values.
std::span<const OutputTypeInfo> OutputTypes();
// The row of a value; null for one that is no type (no selection, a stored value this program
// does not know).
const OutputTypeInfo* FindOutputType(int value);
