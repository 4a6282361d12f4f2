/*
 * Makes test signals, turns them into files, decodes files back and measures how close the result
 * is. TonePcm and ToneSnr share ToneAt, so a decoded channel can be checked against a computed
 * reference, while Snr and MaxDifference need the source samples. The helpers around the ffmpeg
 * and ffprobe programs build shell commands, with file paths passed through Quote, and turn a
 * failed run into false, an empty result or an unset ok. DecodeFile works in-process through the
 * libraries and keeps float samples, so its results are not rounded to 16 bits.
 */
#include "tests/support/testaudio.h"

#include <stdio.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <numbers>
#include <random>

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "tests/support/testdirs.h"

namespace wavro::test {

std::vector<std::int16_t> Tone(int rate, int channels, int frames, double amplitude) {
  std::vector<std::int16_t> pcm(static_cast<std::size_t>(frames) * channels);
  for (int i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c) {
      const double t = static_cast<double>(i) / rate;
      const double f = 440.0 * (c + 1);
      // The weights 0.7 and 0.3 add up to 1, so an amplitude of up to 1 stays within 16 bits.
      // Channel 1, for example, carries 880 Hz and 2200 Hz.
      const double v = 0.7 * std::sin(2 * std::numbers::pi * f * t) +
                       0.3 * std::sin(2 * std::numbers::pi * 2.5 * f * t);
      pcm[static_cast<std::size_t>(i) * channels + c] =
          static_cast<std::int16_t>(std::lround(v * amplitude * 32767));
    }
  return pcm;
}

double ToneAt(double t, int channel) {
  // The second channel has its own frequency, so a swapped or dropped channel shows.
  const double f = channel % 2 == 0 ? 1000.0 : 1500.0;
  return 0.5 * std::sin(2 * std::numbers::pi * f * t);
}

std::vector<std::uint8_t> TonePcm(int rate, int channels, int bits, double seconds, bool same) {
  // A part of a frame is dropped: 0.25 s at 22050 Hz is 5512.5 and gives 5512 frames.
  const auto frames = static_cast<std::int64_t>(seconds * rate);
  std::vector<std::uint8_t> out;
  out.reserve(static_cast<std::size_t>(frames * channels * bits / 8));
  for (std::int64_t i = 0; i < frames; ++i) {
    for (int c = 0; c < channels; ++c) {
      const double v = ToneAt(static_cast<double>(i) / rate, same ? 0 : c);
      if (bits == 8) {
        // WAVE stores 8-bit PCM unsigned around 128, unlike the wider formats: a value of 0.5
        // rounds to 64 and is stored as 192.
        out.push_back(static_cast<std::uint8_t>(std::lround(v * 127) + 128));
      } else {
        // Full scale is 2^(bits-1) - 1, worked out in 64 bits so that the shift also fits for
        // 32-bit samples. At 24 bits, 0.5 becomes 4194304, stored as 00 00 40.
        const auto s = static_cast<std::int64_t>(std::llround(v * ((1ll << (bits - 1)) - 1)));
        for (int b = 0; b < bits / 8; ++b) out.push_back(static_cast<std::uint8_t>(s >> (8 * b)));
      }
    }
  }
  return out;
}

std::vector<std::int16_t> Noise(std::size_t samples, double amplitude, unsigned seed) {
  // The generator's sequence is fixed by the C++ standard, but the distribution's mapping is left
  // to the library, so equal seeds promise equal noise only within one standard library.
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> value(-amplitude, amplitude);
  std::vector<std::int16_t> pcm(samples);
  for (auto& s : pcm) s = static_cast<std::int16_t>(std::lround(value(random) * 32767));
  return pcm;
}

std::vector<std::uint8_t> PcmBytes(const std::vector<std::int16_t>& pcm) {
  std::vector<std::uint8_t> bytes(pcm.size() * 2);
  for (std::size_t i = 0; i < pcm.size(); ++i) {
    // Made unsigned first, so the shift and mask act on the plain bit pattern: -2 is 0xFFFE and is
    // stored as FE FF.
    const auto v = static_cast<std::uint16_t>(pcm[i]);
    bytes[2 * i] = static_cast<std::uint8_t>(v & 0xFF);
    bytes[2 * i + 1] = static_cast<std::uint8_t>(v >> 8);
  }
  return bytes;
}

std::vector<std::int16_t> Samples(const std::vector<std::uint8_t>& bytes) {
  // An odd last byte is left out: 5 bytes give 2 samples.
  std::vector<std::int16_t> samples(bytes.size() / 2);
  for (std::size_t i = 0; i < samples.size(); ++i)
    samples[i] = static_cast<std::int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  return samples;
}

std::vector<std::uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A path that can't be opened gives an empty vector, just as an empty file does.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

std::uint32_t Le32(const std::uint8_t* p) {
  // The top byte is widened to unsigned before its shift, because a value from 128 up would reach
  // the sign bit of an int.
  return p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t{p[3]} << 24);
}

std::uint16_t Le16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::vector<std::uint8_t> MakeWave(const void* format, std::uint32_t formatSize, std::uint32_t fact,
                                   const std::vector<std::uint8_t>& data) {
  std::vector<std::uint8_t> f;
  auto put4 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) f.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  auto tag = [&](const char* t) { f.insert(f.end(), t, t + 4); };
  tag("RIFF");
  // The RIFF size is a placeholder until the whole file has been put together.
  put4(0);
  tag("WAVE");
  tag("fmt ");
  put4(formatSize);
  const auto* fp = static_cast<const std::uint8_t*>(format);
  f.insert(f.end(), fp, fp + formatSize);
  // RIFF chunks start at even offsets, so an odd one gets a zero byte that its own size field
  // doesn't count. The data chunk below follows the same rule.
  if (formatSize & 1) f.push_back(0);
  tag("fact");
  put4(4);
  put4(fact);
  tag("data");
  put4(static_cast<std::uint32_t>(data.size()));
  f.insert(f.end(), data.begin(), data.end());
  if (data.size() & 1) f.push_back(0);
  // The RIFF size leaves out the tag and the size field themselves. A 16-byte format with 4 bytes
  // of data makes 12 + 24 + 12 + 12 = 60 bytes, so 52 is stored.
  const auto riff = static_cast<std::uint32_t>(f.size() - 8);
  for (int i = 0; i < 4; ++i) f[4 + i] = static_cast<std::uint8_t>(riff >> (8 * i));
  return f;
}

std::string Quote(const std::string& text) {
  std::string quoted = "'";
  // Nothing can be escaped inside single quotes, so each quote closes the string, adds an escaped
  // quote and opens it again: it's becomes 'it'\''s'.
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

bool RunFfmpeg(const std::string& args) {
  // The arguments reach the shell as they are, so callers must quote paths in them. Without
  // -nostdin ffmpeg could read the test runner's terminal, and -y replaces an existing file
  // without asking.
  const std::string command = "ffmpeg -nostdin -v error -y " + args;
  return std::system(command.c_str()) == 0;
}

std::string MakeAudio(const std::string& name, const std::string& source,
                      const std::string& outputOptions) {
  const std::string path = TestPath(name);
  // The double quotes keep the shell from acting on the | and parentheses of lavfi expressions.
  if (!RunFfmpeg("-f lavfi -i \"" + source + "\" " + outputOptions + " " + Quote(path)))
    ADD_FAILURE() << "ffmpeg could not make " << name;
  // ADD_FAILURE marks the test as failed without ending it, so the path is returned even when no
  // file was made.
  return path;
}

std::string RunFfprobe(const std::string& args, const std::string& path) {
  const std::string command = "ffprobe -v error " + args + " " + Quote(path);
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return {};
  std::string text;
  char buffer[65536];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
  // The exit status is known only after the output has been read to its end; text from a failed
  // run is thrown away.
  if (::pclose(pipe) != 0) return {};
  return text;
}

LoudnessReading MeasureLoudnessWithFfmpeg(const std::string& path) {
  const std::string command =
      "ffmpeg -hide_banner -nostats -i " + Quote(path) + " -af ebur128=peak=true -f null - 2>&1";
  // The filter logs its summary to standard error at the info level, so the command leaves out -v
  // error and sends that stream into the pipe.
  LoudnessReading r;
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return r;
  std::string text;
  char buffer[65536];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
  ::pclose(pipe);
  // The search starts at the last summary because the filter's running log lines carry labels such
  // as I: and LRA: too.
  const std::size_t summary = text.rfind("Summary:");
  if (summary == std::string::npos) return r;
  auto after = [&](const char* label, double* value) {
    const std::size_t at = text.find(label, summary);
    if (at == std::string::npos) return false;
    *value = std::strtod(text.c_str() + at + std::strlen(label), nullptr);
    return true;
  };
  // The reading counts only if all three labels are found. The match is case-sensitive, so "Peak:"
  // passes over the heading "True peak:".
  r.ok = after("I:", &r.integrated) && after("LRA:", &r.range) && after("Peak:", &r.truePeak);
  return r;
}

double ProbeDuration(const std::string& path) {
  const std::string text = RunFfprobe("-show_entries format=duration -of csv=p=0", path);
  char* end = nullptr;
  const double seconds = std::strtod(text.c_str(), &end);
  // When ffprobe prints no number, such as N/A or nothing, strtod doesn't move end, which tells
  // this apart from a real duration of 0.
  return end != text.c_str() ? seconds : -1;
}

std::vector<std::int16_t> DecodeWithFfmpeg(const std::string& path, int channels, int rate) {
  // Through a pipe, so no file appears beside the decoded one.
  std::string command =
      "ffmpeg -nostdin -v error -i " + Quote(path) + " -map 0:a:0 -f s16le -c:a pcm_s16le";
  // Placed after the input, these options apply to the output, so ffmpeg converts what it has
  // decoded.
  if (channels > 0) command += " -ac " + std::to_string(channels);
  if (rate > 0) command += " -ar " + std::to_string(rate);
  command += " -";
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return {};
  std::vector<std::uint8_t> bytes;
  std::uint8_t buffer[65536];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
    bytes.insert(bytes.end(), buffer, buffer + n);
  if (::pclose(pipe) != 0) return {};
  return Samples(bytes);
}

DecodedFile DecodeFile(const std::string& path) {
  DecodedFile d;
  AVFormatContext* fmt = nullptr;
  if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0) return d;
  // Releases everything on each return below. It is set up only after a successful open, as a
  // failed avformat_open_input leaves no context to close.
  struct Closer {
    AVFormatContext** f;
    AVCodecContext* c = nullptr;
    AVFrame* frame = av_frame_alloc();
    AVPacket* pkt = av_packet_alloc();
    ~Closer() {
      av_packet_free(&pkt);
      av_frame_free(&frame);
      avcodec_free_context(&c);
      avformat_close_input(f);
    }
  } closer{&fmt};
  if (avformat_find_stream_info(fmt, nullptr) < 0) return d;
  const int si = av_find_best_stream(fmt, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  if (si < 0) return d;
  const AVCodecParameters* par = fmt->streams[si]->codecpar;
  const AVCodec* codec = avcodec_find_decoder(par->codec_id);
  if (!codec) return d;
  closer.c = avcodec_alloc_context3(codec);
  if (avcodec_parameters_to_context(closer.c, par) < 0 ||
      avcodec_open2(closer.c, codec, nullptr) < 0)
    return d;
  d.codec = codec->name;
  d.channels = par->ch_layout.nb_channels;
  d.rate = par->sample_rate;
  d.samples.resize(static_cast<std::size_t>(d.channels));
  auto drain = [&]() {
    // One packet may yield no frame or several, so frames are taken until the decoder asks for
    // more input or reports its end.
    while (avcodec_receive_frame(closer.c, closer.frame) == 0) {
      for (int c = 0; c < d.channels; ++c) {
        // Planar audio has one plane per channel, and extended_data reaches them all even where
        // there are more channels than the frame's data array has slots.
        const auto* p = reinterpret_cast<const float*>(closer.frame->extended_data[c]);
        d.samples[static_cast<std::size_t>(c)].insert(d.samples[static_cast<std::size_t>(c)].end(),
                                                      p, p + closer.frame->nb_samples);
      }
    }
  };
  // The decoder settles its sample format when it is opened, so this can't be tested earlier. The
  // reads in drain are valid only for planar float; for other formats the codec, channels and rate
  // stay filled in and ok stays false.
  if (closer.c->sample_fmt != AV_SAMPLE_FMT_FLTP) return d;
  while (av_read_frame(fmt, closer.pkt) >= 0) {
    if (closer.pkt->stream_index == si) {
      avcodec_send_packet(closer.c, closer.pkt);
      drain();
    }
    av_packet_unref(closer.pkt);
  }
  // A null packet tells the decoder that the input is over, so it gives out the frames it still
  // holds; without it the end of the file would be lost.
  avcodec_send_packet(closer.c, nullptr);
  drain();
  d.ok = true;
  return d;
}

double Snr(const std::vector<std::int16_t>& source, const std::vector<std::int16_t>& decoded,
           int channels, int maxDelay, int* delay) {
  const std::size_t frames = source.size() / channels;
  const std::size_t skip = frames / 20;  // codecs settle in at the start and fade at the end
  auto measure = [&](int d, std::size_t from, std::size_t to, double& sig, double& err) {
    sig = err = 0;
    for (std::size_t i = from; i < to; ++i) {
      // Source frame i is compared with decoded frame i + d, so a positive delay means that the
      // decoded audio lags behind.
      const std::size_t j = i + static_cast<std::size_t>(d);
      if ((j + 1) * channels > decoded.size()) return false;
      for (int c = 0; c < channels; ++c) {
        const double s = source[i * channels + c];
        const double e = s - decoded[j * channels + c];
        sig += s * s;
        err += e * e;
      }
    }
    return true;
  };
  // The delay is sought on a short stretch to keep the search cheap, and only the chosen one is
  // measured over the full range.
  const std::size_t window = std::min<std::size_t>(4096, frames / 4);
  int bestDelay = 0;
  double bestErr = 1e300;
  for (int d = 0; d <= maxDelay; ++d) {
    double sig, err;
    // The strict comparison keeps the smallest delay when several fit equally well.
    if (measure(d, skip, skip + window, sig, err) && err < bestErr) {
      bestErr = err;
      bestDelay = d;
    }
  }
  if (delay) *delay = bestDelay;
  double sig, err;
  // Decoded audio too short for the range gives a ratio that no sensible threshold accepts.
  if (!measure(bestDelay, skip, frames - skip, sig, err)) return -1e9;
  // The floor on the error keeps the ratio finite for identical samples. An error a tenth as large
  // as the signal gives 10 * log10(100) = 20 dB.
  return 10 * std::log10(sig / std::max(err, 1e-9));
}

double ToneSnr(const DecodedFile& d, int channel, int toneChannel, std::int64_t frames,
               double* gain) {
  const auto& s = d.samples[static_cast<std::size_t>(channel)];
  const std::int64_t end =
      std::min<std::int64_t>(frames - 2048, static_cast<std::int64_t>(s.size()));
  double rr = 0, sr = 0;
  // Frame i is compared with the tone at i / rate without a search for a delay, so the decoded
  // audio must already line up with its source.
  for (std::int64_t i = 2048; i < end; ++i) {
    const double ref = ToneAt(static_cast<double>(i) / d.rate, toneChannel);
    rr += ref * ref;
    sr += s[static_cast<std::size_t>(i)] * ref;
  }
  // This is the least-squares scale, which leaves the smallest residual: a channel decoded at half
  // level gives 0.5, and the level change doesn't count as noise.
  const double g = rr > 0 ? sr / rr : 0;
  if (gain) *gain = g;
  double signal = 0, noise = 0;
  for (std::int64_t i = 2048; i < end; ++i) {
    const double ref = g * ToneAt(static_cast<double>(i) / d.rate, toneChannel);
    signal += ref * ref;
    const double e = s[static_cast<std::size_t>(i)] - ref;
    noise += e * e;
  }
  const double snr = noise > 0 ? 10 * std::log10(signal / noise) : 200;
  if (std::getenv("WAVRO_PRINT_SNR")) std::printf("SNR %.1f dB (channel %d)\n", snr, channel);
  return snr;
}

int MaxDifference(const std::vector<std::int16_t>& a, const std::vector<std::int16_t>& b) {
  if (a.size() != b.size()) return -1;
  int worst = 0;
  // The samples are promoted to int before the subtraction, so even -32768 against 32767 gives
  // 65535 without overflow.
  for (std::size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::abs(a[i] - b[i]));
  return worst;
}

std::string WritePrx(const std::string& name, bool vbr) {
  // The fields must agree with each other: format tag 353 is the 0x161 at the start of the
  // subtype, and 16000 bytes per second are the 128000 bits of the stream.
  const std::string text =
      "<profile version=\"589824\" name=\"Test\">\n"
      "  <streamconfig majortype=\"{73647561-0000-0010-8000-00AA00389B71}\" streamnumber=\"1\" "
      "bitrate=\"128000\"" +
      std::string(vbr ? " vbrenabled=\"1\" vbrquality=\"0\"" : "") +
      ">\n    <wmmediatype subtype=\"{00000161-0000-0010-8000-00AA00389B71}\">\n"
      "      <waveformatex wFormatTag=\"353\" nChannels=\"2\" nSamplesPerSec=\"44100\" "
      "nAvgBytesPerSec=\"16000\" nBlockAlign=\"5945\" wBitsPerSample=\"16\"/>\n"
      "    </wmmediatype>\n  </streamconfig>\n</profile>\n";
  const std::string path = TestPath(name);
  std::ofstream out(path, std::ios::binary);
  out.put('\xFF');
  out.put('\xFE');
  // A zero byte after each character makes UTF-16 only for ASCII, so the text above has to stay
  // within it.
  for (char ch : text) {
    out.put(ch);
    out.put('\0');
  }
  return path;
}

const std::vector<std::pair<std::string, std::string>>& EveryTagField() {
  // Built on the first call and kept, so the returned reference stays valid until the program
  // ends.
  static const std::vector<std::pair<std::string, std::string>> fields = {
      {"TITLE", "Título del tema"},
      {"ARTIST", "アーティスト"},
      {"ALBUM", "The Album"},
      {"ALBUMARTIST", "Various Artists"},
      {"TRACKNUMBER", "3/12"},
      {"DISCNUMBER", "1/2"},
      {"DATE", "2024"},
      {"GENRE", "Jazz"},
      {"COMMENT", "A comment"},
      {"COMPOSER", "The Composer"},
      {"LYRICIST", "The Lyricist"},
      {"CONDUCTOR", "The Conductor"},
      {"LYRICS", "La la la, a lyric"},
      {"ISRC", "USRC17607839"},
      {"COMPILATION", "1"},
      {"LABEL", "The Label"},
      {"CATALOGNUMBER", "CAT-0042"},
      {"BPM", "128"},
      {"MUSICBRAINZ_TRACKID", "7f3e1a2b-0000-4000-8000-000000000001"},
      {"MUSICBRAINZ_ALBUMID", "7f3e1a2b-0000-4000-8000-000000000002"},
      {"MUSICBRAINZ_ARTISTID", "7f3e1a2b-0000-4000-8000-000000000003"},
      {"MUSICBRAINZ_ALBUMARTISTID", "7f3e1a2b-0000-4000-8000-000000000004"},
      {"MUSICBRAINZ_RELEASEGROUPID", "7f3e1a2b-0000-4000-8000-000000000005"},
      {"REPLAYGAIN_TRACK_GAIN", "-6.48 dB"},
      {"REPLAYGAIN_TRACK_PEAK", "0.912345"},
      {"REPLAYGAIN_ALBUM_GAIN", "-7.25 dB"},
      {"REPLAYGAIN_ALBUM_PEAK", "0.987654"},
      {"R128_TRACK_GAIN", "-1664"},
      {"WAVRO_TEST_FIELD", "a field of its own"},
  };
  return fields;
}

}  // namespace wavro::test
