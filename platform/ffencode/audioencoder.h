#pragma once
// Encodes interleaved PCM blocks into one of the newer audio files (FLAC, Opus, AAC, Ogg Vorbis,
// ALAC) through FFmpeg's encoders and muxers. The output keeps the source's sample rate, channel
// layout and depth unless the options ask for others or the format cannot carry them; a reduction
// of depth, and integer output after a rate or channel change, is quantised with TPDF dither.
// FFmpeg's headers stay behind this file.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace ffencode {

enum class Codec { Flac, Opus, Aac, Vorbis, Alac };

// What the family's file looks like: the name the command line takes, the output's extension.
struct CodecInfo {
  Codec codec;
  const char* name;       // "flac", "opus", "aac", "vorbis", "alac"
  const char* extension;  // with its dot
  const char* title;      // for lists: "FLAC", "Opus", ...
  bool lossless;
};
const CodecInfo& InfoOf(Codec codec);
std::optional<Codec> CodecFromName(std::string_view name);
// The FFmpeg encoder the codec is written with ("libfdk_aac" when present, else "aac").
std::string EncoderNameOf(Codec codec);

// The PCM that Write takes: interleaved, little-endian.
struct PcmLayout {
  bool isFloat = false;
  int bits = 16;  // bits of one sample as stored: 8 (unsigned), 16, 32 (integer); 32, 64 (float)
  int validBits = 0;  // integer samples: the significant bits (24 in 32); 0 means all of them
  int channels = 2;
  int rate = 44100;
  std::uint64_t channelMask = 0;  // speaker positions as a wave format's mask; 0: the usual order
  int BlockAlign() const { return channels * bits / 8; }
  int Depth() const { return validBits > 0 && validBits < bits ? validBits : bits; }
};

struct EncodeOptions {
  Codec codec = Codec::Flac;
  int flacLevel = 5;  // 0 to 12
  int opusKbps = 128;
  bool opusVbr = true;
  int aacKbps = 192;
  double vorbisQuality = 5.0;  // -1 to 10
  // 0 keeps the source's value.
  int channels = 0;
  int rate = 0;
  int bits = 0;  // lossless types: 16 or 24
};

// Limits of the options, for the front ends' checks.
inline constexpr int kMinFlacLevel = 0;
inline constexpr int kMaxFlacLevel = 12;
inline constexpr int kMaxChannels = 8;  // 7.1
inline constexpr int kOpusRate = 48000;

// The file the encoder writes for a source, as Open decides it.
struct OutputLayout {
  int channels = 0;
  int rate = 0;
  int bits = 0;  // 16 or 24 for the lossless types, 0 (floating point inside) for the others
  std::uint64_t channelMask = 0;
};

// Open results other than 0.
enum class OpenError { None, BadSource, BadOptions, NoEncoder, Unsupported, CannotCreate };

class AudioEncoder {
 public:
  AudioEncoder();
  ~AudioEncoder();
  AudioEncoder(const AudioEncoder&) = delete;
  AudioEncoder& operator=(const AudioEncoder&) = delete;

  // Creates the file and writes its header. Closes a file still open first (without keeping it
  // complete). Reason() says why it failed.
  OpenError Open(const std::string& path, const PcmLayout& source, const EncodeOptions& options);
  // Takes whole frames of the source layout; false when encoding or writing failed.
  bool Write(const void* data, int bytes);
  // Empties the resampler and the encoder and writes the end of the file; false when that
  // failed or nothing was open. Safe in any state.
  bool Close();
  bool IsOpen() const;

  // What Open chose; valid after a successful Open.
  const OutputLayout& Output() const;
  // Frames written to the encoder so far at the output's rate (the end's trim and padding
  // included after Close).
  std::int64_t FramesEncoded() const;
  // The reason of the last failure, for the diagnostic log and the command line.
  const std::string& Reason() const;

  // The layout Open would choose, without opening anything; nullopt with the reason when the
  // source or the options cannot be encoded.
  static std::optional<OutputLayout> Plan(const PcmLayout& source, const EncodeOptions& options,
                                          std::string* reason = nullptr);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace ffencode
