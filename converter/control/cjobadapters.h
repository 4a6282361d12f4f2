#pragma once
// Forwarding adapters that plug the program's encoders into the conversion job (the decoder needs
// none: the job drives the decoder contract itself). Each owns its encoder for its whole life and
// passes the job's calls on with the arguments the job's contract gives (the WMA writer gets no
// video input, the MP3 bridge the format by reference).

#include <memory>
#include <string>
#include <utility>

#include "converter/control/caudioinfo.h"
#include "converter/control/imp3encoder.h"
#include "converter/control/iwavwriter.h"
#include "converter/control/iwmawriter.h"
#include "foundation/errornumbers.h"
#include "platform/acm/acmformats.h"

template <class Writer>
class CJobWavWriterOf : public IWavWriter {
 public:
  void SetSourceFormat(const WAVEFORMATEX* format) override { m_writer.SetSourceFormat(format); }
  void SetTargetFormat(const WAVEFORMATEX* format) override { m_writer.SetTargetFormat(format); }
  bool ChooseFormat(HWND owner, CEncoderUI& ui) override {
    return m_writer.ChooseFormat(owner, ui);
  }
  const WAVEFORMATEX* FileFormat() override { return m_writer.FileFormat(); }
  bool WantsSourceSamples() override {
    const WAVEFORMATEX* target = m_writer.FileFormat();
    return target != nullptr && wavro::acm::IsWideFormat(*target);
  }
  bool OpenWrite(const std::string& path) override { return m_writer.OpenWrite(path); }
  int Write(const BYTE* data, int bytes) override {
    return static_cast<int>(m_writer.Write(data, bytes));
  }
  int Close() override { return m_writer.Close(); }

  Writer& Get() { return m_writer; }

 private:
  Writer m_writer;
};

template <class Encoder>
class CJobMp3EncoderOf : public IMp3Encoder {
 public:
  int Start(const WAVEFORMATEX* format, const std::string& path, int wavContainer,
            const CAudioInfo& settings, CEncoderUI& ui) override {
    return m_encoder.Start(*format, path, wavContainer, settings, ui);
  }
  int Write(const BYTE* data, int bytes) override { return m_encoder.Write(data, bytes); }
  int Finish() override { return m_encoder.Finish(); }

  Encoder& Get() { return m_encoder; }

 private:
  Encoder m_encoder;
};

template <class Writer>
class CJobWmaWriterOf : public IWmaWriter {
 public:
  void SetTwoPass(int twoPass) override { m_writer.SetTwoPass(twoPass); }
  int LoadProfileFile(const std::string& path) override { return m_writer.LoadProfileFile(path); }
  int LoadSystemProfile(int kind, int wma4Index, int wma7Index, int wma8Index) override {
    return m_writer.LoadSystemProfile(kind, wma4Index, wma7Index, wma8Index);
  }
  int Open(const std::string& path, DWORD samplesPerSec, int channels, int bitsPerSample) override {
    // No video: no bitmap header and no frame rate.
    return m_writer.Open(path, nullptr, 0, samplesPerSec, static_cast<WORD>(channels),
                         static_cast<WORD>(bitsPerSample));
  }
  bool IsTwoPass() override { return m_writer.IsTwoPass() != 0; }
  int WriteAudio(const BYTE* data, int bytes) override { return m_writer.WriteAudio(data, bytes); }
  int EndPass() override { return m_writer.EndPass(); }
  // The writer writes the end of the stream and the file's index when it ends: when that fails
  // the file is incomplete, a stream writing failure.
  int Close() override { return SUCCEEDED(m_writer.Close()) ? 0 : kErrorStreamWriteFailed; }

  Writer& Get() { return m_writer; }

 private:
  Writer m_writer;
};
