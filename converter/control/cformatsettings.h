#pragma once
// The settings of the newer output types (FLAC, Opus, AAC, Ogg Vorbis, ALAC) and of the shape
// they write (channels, rate, depth), kept in the profile section "data" under names of their
// own, beside the encoding settings record CAudioInfo.

#include "platform/ffencode/audioencoder.h"

class CFormatSettings {
 public:
  // Loads itself from the profile; a front end that takes values from elsewhere changes the
  // fields afterwards and saves only when it means to.
  CFormatSettings();

  // Every field from "data", the field's default when its value is missing or out of range.
  void Load();
  void Save() const;

  // The encoder's options for a codec.
  ffencode::EncodeOptions OptionsFor(ffencode::Codec codec) const;

  // What users of each format expect when nothing is stored.
  struct Defaults {
    int flacLevel = 5;
    int opusKbps = 128;
    bool opusVbr = true;
    int aacKbps = 192;
    int vorbisQuality = 5;
  };

  int flacLevel = 5;      // 0..12
  int opusKbps = 128;     // kbit/s, 6..512
  bool opusVbr = true;    // variable bit rate
  int aacKbps = 192;      // kbit/s, 8..512
  int vorbisQuality = 5;  // -1..10
  int channels = 0;       // 0: the source's own; 1..8
  int rate = 0;           // Hz; 0: the source's own (Opus is always 48000)
  int bits = 0;           // 0: the source's own; 16 or 24 (FLAC and ALAC only)
};
