#pragma once
// Test audio: tones and noise made here or by the ffmpeg program, RIFF WAVE files around any
// format record, and decoding a written file back (by the ffmpeg program or the FFmpeg
// libraries) to compare it with its source.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace wavro::test {

// ---- made here ----------------------------------------------------------------------------------

// Interleaved 16-bit PCM: a tone of two partials, each channel at its own pitch.
std::vector<std::int16_t> Tone(int rate, int channels, int frames, double amplitude = 0.5);

// A sine of 1000 Hz on even channels and 1500 Hz on odd ones, at half of full scale: its value
// at t seconds on a channel.
double ToneAt(double t, int channel);
// That tone as interleaved little-endian PCM of 8, 16, 24 or 32 bits. With `same`, every channel
// carries the first channel's tone (for a downmix to mono).
std::vector<std::uint8_t> TonePcm(int rate, int channels, int bits, double seconds,
                                  bool same = false);

// White noise, uniform within +-amplitude (full scale 1), the same for the same seed.
std::vector<std::int16_t> Noise(std::size_t samples, double amplitude, unsigned seed = 7);

// 16-bit samples as little-endian bytes and back.
std::vector<std::uint8_t> PcmBytes(const std::vector<std::int16_t>& pcm);
std::vector<std::int16_t> Samples(const std::vector<std::uint8_t>& bytes);

std::vector<std::uint8_t> ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);

// Little-endian fields of a file's bytes.
std::uint32_t Le32(const std::uint8_t* p);
std::uint16_t Le16(const std::uint8_t* p);

// A RIFF WAVE file: "fmt " with the record's formatSize bytes, "fact", "data".
std::vector<std::uint8_t> MakeWave(const void* format, std::uint32_t formatSize, std::uint32_t fact,
                                   const std::vector<std::uint8_t>& data);

// Every kind of field a music library's tagger writes (standard, credits, lyrics, ids, gains, one
// of its own name), with values in several scripts, as name and value.
const std::vector<std::pair<std::string, std::string>>& EveryTagField();

// ---- the ffmpeg program -------------------------------------------------------------------------

// Four-second lavfi tones (a few samples of the media graph each); stereo with different content
// in each channel.
inline constexpr const char* kStereoTone =
    "aevalsrc=0.5*sin(2*PI*440*t)+0.05*sin(2*PI*9000*t)|0.3*sin(2*PI*660*t):s=44100:d=4";
inline constexpr const char* kMonoTone = "aevalsrc=0.5*sin(2*PI*440*t):s=22050:d=4";
inline constexpr const char* kSurroundTone =
    "aevalsrc=0.5*sin(2*PI*440*t)|0.1*sin(2*PI*3*t)|0.2*sin(2*PI*300*t)|0.05*sin(2*PI*50*t)|"
    "0.3*sin(2*PI*500*t)|0.3*sin(2*PI*700*t):c=5.1:s=48000:d=4";

// The text as one word of a shell command.
std::string Quote(const std::string& text);

// Runs `ffmpeg -v error -y ARGS`; true when it succeeded.
bool RunFfmpeg(const std::string& args);

// A file of the test's folder made from a lavfi source with the given output options.
std::string MakeAudio(const std::string& name, const std::string& source,
                      const std::string& outputOptions);

// The file's first audio stream decoded by the ffmpeg program to interleaved 16-bit PCM, mixed to
// `channels` and resampled to `rate` where these are not 0 (0: the file's own); empty when
// ffmpeg fails. Nothing is written beside the file.
std::vector<std::int16_t> DecodeWithFfmpeg(const std::string& path, int channels = 0, int rate = 0);

// `ffprobe -v error ARGS PATH`'s standard output; empty when ffprobe fails.
std::string RunFfprobe(const std::string& args, const std::string& path);

// The duration ffprobe reads from the file's header (what players built on FFmpeg show), in
// seconds; -1 when it gives none.
double ProbeDuration(const std::string& path);
// FFmpeg's EBU R128 filter on a file's audio, from the summary it prints (one decimal): the
// integrated loudness (LUFS), the loudness range (LU) and the true peak (dBTP). ok is false when
// ffmpeg gave no summary.
struct LoudnessReading {
  bool ok = false;
  double integrated = 0, range = 0, truePeak = 0;
};
LoudnessReading MeasureLoudnessWithFfmpeg(const std::string& path);

// ---- the FFmpeg libraries -----------------------------------------------------------------------

// A file's best audio stream decoded as it is, one run of float samples per channel. Only decoders
// that give planar float (the Windows Media family, AAC, MP3) are taken; ok is false otherwise.
struct DecodedFile {
  bool ok = false;
  std::string codec;
  int channels = 0;
  int rate = 0;
  std::vector<std::vector<float>> samples;  // one per channel
  std::int64_t Frames() const {
    return samples.empty() ? 0 : static_cast<std::int64_t>(samples[0].size());
  }
};
DecodedFile DecodeFile(const std::string& path);

// ---- measures -----------------------------------------------------------------------------------

// Signal-to-noise ratio in dB of decoded against source (interleaved, same channels) at the
// delay in frames (0 to maxDelay) that fits best over a window; that delay goes to *delay.
double Snr(const std::vector<std::int16_t>& source, const std::vector<std::int16_t>& decoded,
           int channels, int maxDelay = 0, int* delay = nullptr);

// Signal-to-noise ratio in dB of a decoded channel against ToneAt's toneChannel scaled to fit it
// best (a downmix may change the level), over the first `frames` frames, leaving out the codec's
// first frame and the last 2048 frames. `gain` receives the fitted scale. WAVRO_PRINT_SNR prints
// it.
double ToneSnr(const DecodedFile& d, int channel, int toneChannel, std::int64_t frames,
               double* gain = nullptr);

// Largest difference between two sample runs of the same length; -1 when the lengths differ.
int MaxDifference(const std::vector<std::int16_t>& a, const std::vector<std::int16_t>& b);

// A PRX profile in the test folder as a profile editor saves it (UTF-16 little-endian with a byte
// order mark): one wmav2 stream at 128 kbit/s, of variable bit rate when vbr, which the writer
// encodes only in two passes. Returns its path.
std::string WritePrx(const std::string& name, bool vbr);

}  // namespace wavro::test
