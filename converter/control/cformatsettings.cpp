/*
 * Moves the encoder settings between the profile and a plain record, and builds one encoder's
 * options from that record. Ranges are checked on loading alone: Save and OptionsFor pass the
 * fields on as they stand, so code that changes a field must keep it in range itself. Limits that
 * depend on the codec are applied in OptionsFor, which leaves the record unchanged.
 */
#include "converter/control/cformatsettings.h"

#include "common/cinicreate.h"

namespace {

constexpr const char* kSection = "data";

int InRange(int value, int low, int high, int fallback) {
  // An outside value is replaced, not clamped: a stored FlacLevel of 13 loads as 5, not 12.
  return value >= low && value <= high ? value : fallback;
}

}  // namespace

CFormatSettings::CFormatSettings() {
  Load();
}

void CFormatSettings::Load() {
  // Fresh defaults, not the current fields, so loading again drops unsaved changes.
  const CFormatSettings::Defaults d;
  flacLevel = InRange(ProfileGetInt(kSection, "FlacLevel", d.flacLevel), 0, 12, d.flacLevel);
  opusKbps = InRange(ProfileGetInt(kSection, "OpusBitrate", d.opusKbps), 6, 512, d.opusKbps);
  opusVbr = ProfileGetInt(kSection, "OpusVbr", d.opusVbr ? 1 : 0) != 0;
  aacKbps = InRange(ProfileGetInt(kSection, "AacBitrate", d.aacKbps), 8, 512, d.aacKbps);
  vorbisQuality =
      InRange(ProfileGetInt(kSection, "VorbisQuality", d.vorbisQuality), -1, 10, d.vorbisQuality);
  channels = InRange(ProfileGetInt(kSection, "OutChannels", 0), 0, ffencode::kMaxChannels, 0);
  rate = ProfileGetInt(kSection, "OutRate", 0);
  // A rate such as 800 falls back to 0.
  if (rate != 0 && (rate < 1000 || rate > 768000)) rate = 0;
  bits = ProfileGetInt(kSection, "OutBits", 0);
  if (bits != 16 && bits != 24) bits = 0;
}

void CFormatSettings::Save() const {
  ProfileWriteInt(kSection, "FlacLevel", flacLevel);
  ProfileWriteInt(kSection, "OpusBitrate", opusKbps);
  ProfileWriteInt(kSection, "OpusVbr", opusVbr ? 1 : 0);
  ProfileWriteInt(kSection, "AacBitrate", aacKbps);
  ProfileWriteInt(kSection, "VorbisQuality", vorbisQuality);
  ProfileWriteInt(kSection, "OutChannels", channels);
  ProfileWriteInt(kSection, "OutRate", rate);
  ProfileWriteInt(kSection, "OutBits", bits);
}

ffencode::EncodeOptions CFormatSettings::OptionsFor(ffencode::Codec codec) const {
  ffencode::EncodeOptions o;
  o.codec = codec;
  o.flacLevel = flacLevel;
  o.opusKbps = opusKbps;
  o.opusVbr = opusVbr;
  o.aacKbps = aacKbps;
  o.vorbisQuality = vorbisQuality;
  o.channels = channels;
  // A stored 44100 is withheld from Opus but still reaches the other codecs.
  o.rate = codec == ffencode::Codec::Opus ? 0 : rate;
  // Only the lossless types have a depth to set. (Asked here without the codec table: the window
  // reads this record and starts without FFmpeg.)
  o.bits = codec == ffencode::Codec::Flac || codec == ffencode::Codec::Alac ? bits : 0;
  return o;
}
