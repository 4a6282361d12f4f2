/*
 * Lets a conversion run without real codecs or a window, and lets a test script what each part
 * answers. Decoders supply PCM, either a computed tone or prepared blocks; the encoder fakes note
 * each block's size, and the WAV and MP3 ones also keep its bytes. Public fields set results and
 * pick the write that fails, so they must be set before the call they affect. The log is held by
 * reference and must outlive the fakes; ToneDecoder alone takes no log.
 */
#pragma once
// Recording stand-ins for the decoder, the three encoder families and the window, all writing to
// one call log so a test sees the order of everything the job did.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "converter/control/caudioinfo.h"
#include "converter/control/cconversionjob.h"
#include "converter/control/cheadlesshost.h"
#include "converter/control/imp3encoder.h"
#include "converter/control/iwavwriter.h"
#include "converter/control/iwmawriter.h"
#include "converter/decoding/cdecaudio.h"

namespace wavro::test {

using Bytes = std::vector<BYTE>;
using CallLog = std::vector<std::string>;

// Two seconds of a 440 Hz tone at the given peak, the same in both channels of 44.1 kHz 16-bit
// stereo, framesPerRead frames a block.
class ToneDecoder : public CDecAudio {
 public:
  static constexpr int kRate = 44100;
  static constexpr int kSeconds = 2;

  // The peak is in 16-bit sample units and must stay within 32767, because Read casts the scaled
  // sine straight to int16_t.
  explicit ToneDecoder(int framesPerRead = 1152, double peak = 16000)
      : m_framesPerRead(framesPerRead), m_peak(peak) {}
  int GetProgress() override { return static_cast<int>(m_frame * 100 / (kRate * kSeconds)); }
  // The size argument is ignored: framesPerRead decides the block. With 1152, the 88200 frames
  // come as 76 full blocks and a last one of 648 frames (2592 bytes), then READ_END. The block
  // points into m_buffer, so it holds only until the next Read.
  int Read(BYTE** block, int) override {
    const int frames = std::min(m_framesPerRead, kRate * kSeconds - m_frame);
    if (frames <= 0) return READ_END;
    m_buffer.resize(static_cast<std::size_t>(frames) * 4);
    for (int i = 0; i < frames; ++i, ++m_frame) {
      const auto s = static_cast<std::int16_t>(m_peak * std::sin(2 * M_PI * 440 * m_frame / kRate));
      std::memcpy(&m_buffer[static_cast<std::size_t>(i) * 4], &s, 2);
      std::memcpy(&m_buffer[static_cast<std::size_t>(i) * 4 + 2], &s, 2);
    }
    *block = m_buffer.data();
    return static_cast<int>(m_buffer.size());
  }
  void Close() override {}
  int Open(LPCSTR) override {
    // Rewinding makes a reopened decoder give the same tone again from its first sample.
    m_frame = 0;
    return 0;
  }
  WAVEFORMATEX* GetFormat() override { return &m_format; }

 private:
  int m_framesPerRead;
  double m_peak;
  // The byte rate and block align follow from 2 channels of 2 bytes: 4 bytes a frame, 176400 a
  // second.
  WAVEFORMATEX m_format{WAVE_FORMAT_PCM, 2, kRate, kRate * 4, 4, 16, 0};
  int m_frame = 0;
  std::vector<BYTE> m_buffer;
};

inline std::string Str(int v) {
  return std::to_string(v);
}

// The entries of the log that begin with prefix.
inline CallLog Calls(const CallLog& log, const std::string& prefix) {
  // The match is on plain text from position 0, so "wma.Load" collects both kinds of profile load,
  // while "host.Started" does not pick up "host.PassStarted".
  CallLog out;
  for (const auto& e : log)
    if (e.rfind(prefix, 0) == 0) out.push_back(e);
  return out;
}

// 16-bit PCM of the given sample values.
inline Bytes Pcm16(std::initializer_list<int> samples) {
  Bytes b;
  for (int s : samples) {
    // Going through an unsigned type makes the shift well defined for negative samples. The low
    // byte goes first: -2 is 0xFFFE and is stored as FE FF.
    const auto v = static_cast<std::uint16_t>(static_cast<std::int16_t>(s));
    b.push_back(static_cast<BYTE>(v));
    b.push_back(static_cast<BYTE>(v >> 8));
  }
  return b;
}

// The first argument is taken by value, so the caller's buffer stays unchanged while the copy
// grows.
inline Bytes Plus(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// FakeDecoder keeps a reference to its script, so the script must outlive it. Later changes to
// blocks or results are seen, but the format is copied at construction.
struct DecoderScript {
  std::vector<Bytes> blocks;
  int endResult = CDecAudio::READ_END;  // what Read gives after the blocks
  int openResult = 0;
  WAVEFORMATEX format{WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
  std::function<void()> onRead;  // runs in every Read: decoding takes time
};

class FakeDecoder : public CDecAudio {
 public:
  FakeDecoder(const DecoderScript& script, CallLog& log)
      : m_script(script), m_log(log), m_format(script.format) {
    m_log.push_back("dec.new");
  }
  ~FakeDecoder() override { m_log.push_back("dec.delete"); }

  int GetProgress() override {
    // Progress counts blocks handed out, not bytes: one of three gives 33. The empty case is
    // answered first to avoid dividing by zero.
    return m_script.blocks.empty() ? 0 : static_cast<int>(m_next * 100 / m_script.blocks.size());
  }
  int Read(BYTE** block, int maxBytes) override {
    m_log.push_back("dec.Read " + Str(maxBytes));
    // Runs before the end check, so it also fires on the Read that returns endResult.
    if (m_script.onRead) m_script.onRead();
    if (m_next >= m_script.blocks.size()) return m_script.endResult;
    // Working on a copy keeps the script intact, so a second Open replays the original samples.
    m_buffer = m_script.blocks[m_next++];  // the job scales the decoder's own buffer
    *block = m_buffer.data();
    return static_cast<int>(m_buffer.size());
  }
  void Close() override { m_log.push_back("dec.Close"); }
  int Open(LPCSTR path) override {
    m_log.push_back(std::string("dec.Open ") + path);
    // The rewind happens even when openResult reports a failure.
    m_next = 0;
    return m_script.openResult;
  }
  WAVEFORMATEX* GetFormat() override { return &m_format; }

 private:
  const DecoderScript& m_script;
  CallLog& m_log;
  WAVEFORMATEX m_format;
  std::size_t m_next = 0;
  Bytes m_buffer;
};

// The target format lives in m_target: SetTargetFormat or ChooseFormat fills it, FileFormat
// exposes it and Close empties it. It must therefore be set again for each file.
class FakeWavWriter : public IWavWriter {
 public:
  explicit FakeWavWriter(CallLog& log) : m_log(log) {}

  void SetSourceFormat(const WAVEFORMATEX* f) override {
    m_log.push_back("wav.SetSourceFormat " + Str(f->nSamplesPerSec) + " " + Str(f->nChannels) +
                    " " + Str(f->wBitsPerSample));
  }
  void SetTargetFormat(const WAVEFORMATEX* f) override {
    const auto* p = reinterpret_cast<const BYTE*>(f);
    // Copies the header plus the cbSize extra bytes that follow it, so the caller's record must
    // really be that long; a PCM header with cbSize 0 takes just the struct.
    m_target.assign(p, p + sizeof(WAVEFORMATEX) + f->cbSize);
    m_log.push_back("wav.SetTargetFormat " + Str(f->wFormatTag));
  }
  bool ChooseFormat(HWND, CEncoderUI& ui) override {
    m_log.push_back("wav.ChooseFormat");
    askedUi = &ui;
    // A refused choice leaves the earlier target as it was.
    if (chooseResult) m_target = chosenFormat;
    return chooseResult;
  }
  const WAVEFORMATEX* FileFormat() override {
    m_log.push_back("wav.FileFormat");
    // The pointer leads into m_target, so a format must be set first and the result is stale once
    // the target changes or Close runs.
    return reinterpret_cast<const WAVEFORMATEX*>(m_target.data());
  }
  bool WantsSourceSamples() override { return wantsSourceSamples; }
  bool OpenWrite(const std::string& path) override {
    m_log.push_back("wav.OpenWrite " + path);
    written.clear();
    m_writes = 0;
    return openResult;
  }
  int Write(const BYTE* data, int bytes) override {
    m_log.push_back("wav.Write " + Str(bytes));
    // The counter moves before the comparison, so 0 never matches. With 2, the first block is
    // kept, the second returns -1 and is not kept, and a third would succeed.
    if (++m_writes == failWriteAt) return -1;
    written.insert(written.end(), data, data + bytes);
    return bytes;
  }
  int Close() override {
    m_log.push_back("wav.Close");
    // Only the target is dropped; written stays for the test to inspect until the next OpenWrite.
    m_target.clear();
    return closeResult;
  }

  // What the chooser picks: an ADPCM-like record with 4 extra bytes.
  Bytes chosenFormat = [] {
    WAVEFORMATEX wf{2, 2, 44100, 44359, 2048, 4, 4};
    Bytes b(sizeof wf + 4, 0);
    std::memcpy(b.data(), &wf, sizeof wf);
    // The extra bytes start at index 18, right behind the 18-byte packed WAVEFORMATEX, and their
    // number must match the cbSize of 4 above.
    b[18] = 0xF4;
    b[19] = 0x07;
    b[20] = 0x07;
    b[21] = 0x00;
    return b;
  }();
  bool chooseResult = true;
  bool wantsSourceSamples = false;  // the chosen target is wider than 16-bit stereo
  CEncoderUI* askedUi = nullptr;    // whom ChooseFormat was told to ask
  bool openResult = true;
  int failWriteAt = 0;  // 1-based write that fails; 0 none
  int closeResult = 0;
  Bytes written;
  const Bytes& Target() const { return m_target; }

 private:
  CallLog& m_log;
  Bytes m_target;
  int m_writes = 0;
};

class FakeMp3Encoder : public IMp3Encoder {
 public:
  explicit FakeMp3Encoder(CallLog& log) : m_log(log) {}

  // Resets the captured bytes and the write count, so failWriteAt counts from the start of each
  // file. The result is startResult whatever the arguments.
  int Start(const WAVEFORMATEX* f, const std::string& path, int wavContainer,
            const CAudioInfo& settings, CEncoderUI& ui) override {
    askedUi = &ui;
    m_log.push_back("mp3.Start " + Str(f->nSamplesPerSec) + " " + path + " " + Str(wavContainer) +
                    " cbr " + Str(settings.cbr_bps));
    copyWasMaster = settings.IsMaster();
    written.clear();
    m_writes = 0;
    return startResult;
  }
  int Write(const BYTE* data, int bytes) override {
    m_log.push_back("mp3.Write " + Str(bytes));
    // Here success is 0 and failure a nonzero code, unlike the WAV fake, which returns the byte
    // count or -1. The failing block is not added to written.
    if (++m_writes == failWriteAt) return 3;  // a frame result
    written.insert(written.end(), data, data + bytes);
    return 0;
  }
  int Finish() override {
    m_log.push_back("mp3.Finish");
    return finishResult;
  }

  int startResult = 0;
  int failWriteAt = 0;
  int finishResult = 0;
  // Starts true so that a false value can only come from Start having seen settings that are not
  // the master.
  bool copyWasMaster = true;
  CEncoderUI* askedUi = nullptr;  // whom Start was told to tell
  Bytes written;

 private:
  CallLog& m_log;
  int m_writes = 0;
};

// Models the two-pass state. SetTwoPass only records a request, Open puts it into effect, EndPass
// ends it so that IsTwoPass turns false for the second pass, and Close clears the request too, so
// it must be made again for the next file.
class FakeWmaWriter : public IWmaWriter {
 public:
  explicit FakeWmaWriter(CallLog& log) : m_log(log) {}

  void SetTwoPass(int twoPass) override {
    m_log.push_back("wma.SetTwoPass " + Str(twoPass));
    m_requested = twoPass != 0;
  }
  int LoadProfileFile(const std::string& path) override {
    m_log.push_back("wma.LoadProfileFile " + path);
    return loadResult;
  }
  int LoadSystemProfile(int kind, int wma4, int wma7, int wma8) override {
    m_log.push_back("wma.LoadSystemProfile " + Str(kind) + " " + Str(wma4) + " " + Str(wma7) + " " +
                    Str(wma8));
    return loadResult;
  }
  int Open(const std::string& path, DWORD rate, int channels, int bits) override {
    m_log.push_back("wma.Open " + path + " " + Str(static_cast<int>(rate)) + " " + Str(channels) +
                    " " + Str(bits));
    m_twoPass = m_requested;
    // EndPass does not reset this count, so failWriteAt runs across both passes: with three blocks
    // a pass, 5 fails the second block of the second pass.
    m_writes = 0;
    return openResult;
  }
  bool IsTwoPass() override {
    // The answer is part of the entry, so the log shows what the job was told at each query.
    m_log.push_back(std::string("wma.IsTwoPass ") + (m_twoPass ? "1" : "0"));
    return m_twoPass;
  }
  // Only the size is logged; the samples are not kept.
  int WriteAudio(const BYTE*, int bytes) override {
    m_log.push_back("wma.WriteAudio " + Str(bytes));
    return ++m_writes == failWriteAt ? writeError : 0;
  }
  int EndPass() override {
    m_log.push_back("wma.EndPass");
    m_twoPass = false;
    return endPassResult;
  }
  int Close() override {
    m_log.push_back("wma.Close");
    m_twoPass = false;
    m_requested = false;
    return closeResult;
  }

  int loadResult = 0;
  int closeResult = 0;
  int openResult = 0;
  int endPassResult = 0;
  int failWriteAt = 0;
  int writeError = 809;

 private:
  CallLog& m_log;
  bool m_requested = false;
  bool m_twoPass = false;
  int m_writes = 0;
};

// The headless host, logging the job's events and questions.
class RecordingHost : public CHeadlessHost {
 public:
  // Each override logs first and then calls the base, so whatever the base triggers appears after
  // its cause in the log.
  explicit RecordingHost(CallLog& log) : m_log(log) {}

  void Started() override {
    m_log.push_back("host.Started");
    CHeadlessHost::Started();
  }
  void PassStarted() override {
    m_log.push_back("host.PassStarted");
    CHeadlessHost::PassStarted();
  }
  void PassFinished() override {
    m_log.push_back("host.PassFinished");
    CHeadlessHost::PassFinished();
  }
  void Finished(int result, bool complete) override {
    m_log.push_back("host.Finished " + Str(result) + (complete ? " complete" : " incomplete"));
    CHeadlessHost::Finished(result, complete);
  }
  int RunMp3Settings(CAudioInfo& s) override {
    m_log.push_back("host.RunMp3Settings");
    return CHeadlessHost::RunMp3Settings(s);
  }
  int RunWmaSettings(CAudioInfo& s) override {
    m_log.push_back("host.RunWmaSettings");
    return CHeadlessHost::RunWmaSettings(s);
  }
  int RunFormatSettings(OutputType type, CFormatSettings& s) override {
    m_log.push_back("host.RunFormatSettings " + Str(static_cast<int>(type)));
    return CHeadlessHost::RunFormatSettings(type, s);
  }
  void ShowWarning(const std::string& text, const std::string& caption) override {
    // Only the caption goes into the log; the text is still passed on to the base.
    m_log.push_back("host.ShowWarning " + caption);
    CHeadlessHost::ShowWarning(text, caption);
  }
  bool SendLogLine(const std::string& text, const std::string& title) override {
    m_log.push_back("host.SendLogLine " + title + " [" + text + "]");
    return CHeadlessHost::SendLogLine(text, title);
  }
  // The output-path step: the window's own unless writeTo is set.
  std::string OutputFileFor(const std::string& output) override {
    // With writeTo empty the base decides and nothing is logged. OutputClosed tests the same
    // field, so changing it between the two calls would split the pair between fake and base.
    if (writeTo.empty()) return CHeadlessHost::OutputFileFor(output);
    m_log.push_back("host.OutputFileFor " + output);
    return writeTo;
  }
  int OutputClosed(const std::string& output, const std::string& written, OutputEnd end) override {
    if (writeTo.empty()) return CHeadlessHost::OutputClosed(output, written, end);
    m_log.push_back("host.OutputClosed " + output + " " + written +
                    (end == OutputEnd::Complete  ? " complete"
                     : end == OutputEnd::Stopped ? " stopped"
                                                 : " failed"));
    // Returned for all three endings; the base is not called here, so it does nothing with the
    // written file.
    return closedResult;
  }

  std::string writeTo;
  int closedResult = 0;

 private:
  CallLog& m_log;
};

}  // namespace wavro::test
