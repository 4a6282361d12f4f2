#pragma once
// Media files for tests, made with the ffmpeg command in the test's folder, and the reference
// decode of a file by the same command.

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/testdirs.h"

namespace wavro::test {

// Stereo tone with different content in each channel.
inline const char* kStereoTone =
    "aevalsrc=0.5*sin(2*PI*440*t)+0.05*sin(2*PI*9000*t)|0.3*sin(2*PI*660*t):s=44100:d=2";
inline const char* kMonoTone = "aevalsrc=0.5*sin(2*PI*440*t):s=22050:d=2";
inline const char* kSurroundTone =
    "aevalsrc=0.5*sin(2*PI*440*t)|0.1*sin(2*PI*3*t)|0.2*sin(2*PI*300*t)|0.05*sin(2*PI*50*t)|"
    "0.3*sin(2*PI*500*t)|0.3*sin(2*PI*700*t):c=5.1:s=48000:d=2";

// Runs `ffmpeg -v error -y ARGS`; true when it succeeded.
inline bool RunFfmpeg(const std::string& args) {
  const std::string command = "ffmpeg -nostdin -v error -y " + args;
  return std::system(command.c_str()) == 0;
}

inline std::string Quote(const std::string& path) {
  return "'" + path + "'";
}

// A file of the test's folder made from a lavfi source with the given output options.
inline std::string MakeAudio(const std::string& name, const std::string& source,
                             const std::string& outputOptions) {
  const std::string path = TestPath(name);
  if (!RunFfmpeg("-f lavfi -i \"" + source + "\" " + outputOptions + " " + Quote(path))) {
    ADD_FAILURE() << "ffmpeg could not make " << name;
  }
  return path;
}

inline std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// The first audio stream of the file as 16-bit PCM, more than two channels mixed to two.
inline std::vector<int16_t> ReferenceDecode(const std::string& path, int channels) {
  const std::string raw = path + ".ref.raw";
  const std::string mix = channels > 2 ? " -ac 2" : "";
  if (!RunFfmpeg("-i " + Quote(path) + " -map 0:a:0 -f s16le -acodec pcm_s16le" + mix + " " +
                 Quote(raw))) {
    ADD_FAILURE() << "ffmpeg could not decode " << path;
    return {};
  }
  const std::vector<uint8_t> bytes = ReadBytes(raw);
  std::vector<int16_t> samples(bytes.size() / 2);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    samples[i] = static_cast<int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  }
  return samples;
}

inline std::vector<int16_t> AsSamples(const std::vector<uint8_t>& bytes) {
  std::vector<int16_t> samples(bytes.size() / 2);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    samples[i] = static_cast<int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  }
  return samples;
}

// Largest difference between two sample runs of the same length; -1 when the lengths differ.
inline int MaxDifference(const std::vector<int16_t>& a, const std::vector<int16_t>& b) {
  if (a.size() != b.size()) {
    return -1;
  }
  int worst = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    worst = std::max(worst, std::abs(a[i] - b[i]));
  }
  return worst;
}

}  // namespace wavro::test
