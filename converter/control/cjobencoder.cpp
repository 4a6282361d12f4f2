#include "converter/control/cjobencoder.h"

#include <utility>

#include "converter/control/cconversionquestions.h"
#include "foundation/errornumbers.h"
#include "platform/acm/acmformats.h"

namespace {

// The WAV writer through the codec manager: the chooser comes with the pass already begun, and a
// batch keeps the first file's choice for the others.
class CJobWavEncoder : public CJobEncoder {
 public:
  explicit CJobWavEncoder(std::unique_ptr<IWavWriter> writer) : m_writer(std::move(writer)) {}

  bool StartsRunBeforeOpen() const override { return true; }

  int AskFirst(CEncoderOpening& opening) override {
    m_writer->SetSourceFormat(opening.format);
    if (opening.SavedWavFormat().GetCount() > 0) return 0;
    // Kept as a batch keeps its first file's choice, for the conversion's Open.
    return Choose(opening, true);
  }

  int Open(CEncoderOpening& opening) override {
    m_writer->SetSourceFormat(opening.format);
    CMemBuffBase<BYTE>& saved = opening.SavedWavFormat();
    if (saved.GetCount() > 0) {
      m_writer->SetTargetFormat(reinterpret_cast<const WAVEFORMATEX*>(saved.Get()));
    } else {
      // Later files of a batch reuse the first one's format instead of asking again.
      const int chosen = Choose(opening, opening.IsFirstOfBatch());
      if (chosen != 0) return chosen;
    }
    // A target of more than 16 bits or two channels is written from the source's own samples,
    // not from the 16-bit stereo the chooser was opened on.
    if (opening.format && !wavro::acm::IsWideFormat(*opening.format) &&
        opening.decodeAtSourceResolution && m_writer->WantsSourceSamples()) {
      if (const WAVEFORMATEX* own = opening.decodeAtSourceResolution()) {
        // SetSourceFormat leaves the target as it is.
        m_writer->SetSourceFormat(own);
      }
    }
    return m_writer->OpenWrite(opening.file) ? 0 : kErrorCannotCreateOutput;
  }
  int Write(const BYTE* data, int bytes) override {
    return m_writer->Write(data, bytes) < 0 ? kErrorWriteFailed : 0;
  }
  int Close() override { return m_writer->Close(); }

 private:
  // The chooser; keep: its answer goes into the opening's saved format. 0 or -2.
  int Choose(CEncoderOpening& opening, bool keep) {
    if (!m_writer->ChooseFormat(opening.questions.GetOwnerWindow(), opening.questions))
      return kErrorCancelled;
    if (keep) {
      if (const WAVEFORMATEX* chosen = m_writer->FileFormat()) {
        CMemBuffBase<BYTE>& saved = opening.SavedWavFormat();
        const int size = static_cast<int>(sizeof(WAVEFORMATEX)) + chosen->cbSize;
        saved.Resize(size);
        saved.CopyIn(reinterpret_cast<const BYTE*>(chosen), size);
      }
      opening.SettingsAnswered();
    }
    return 0;
  }

  std::unique_ptr<IWavWriter> m_writer;
};

// The MP3 library's bridge, for MP3 files and for Layer-3 streams in a WAV container.
class CJobMp3Encoder : public CJobEncoder {
 public:
  explicit CJobMp3Encoder(std::unique_ptr<IMp3Encoder> encoder) : m_encoder(std::move(encoder)) {}

  int Open(CEncoderOpening& opening) override {
    if (opening.AsksForSettings()) {
      const int answer = opening.questions.RunMp3Settings(opening.settings);
      if (answer != 0) return answer;
      opening.SettingsAnswered();
    }
    // The bridge keeps a copy: a change made during the conversion applies to the next one.
    const CAudioInfo settings(opening.settings);
    return m_encoder->Start(opening.format, opening.file, opening.type == kOutputLayer3Wav ? 1 : 0,
                            settings, opening.questions);
  }
  int Write(const BYTE* data, int bytes) override {
    return m_encoder->Write(data, bytes) != 0 ? kErrorWriteFailed : 0;
  }
  // The end of the stream that did not reach the file is audio that did not reach it.
  int Close() override { return m_encoder->Finish() != 0 ? kErrorWriteFailed : 0; }

 private:
  std::unique_ptr<IMp3Encoder> m_encoder;
};

// The Windows Media writer: a system profile or a profile file, one pass or two.
class CJobWmaEncoder : public CJobEncoder {
 public:
  explicit CJobWmaEncoder(std::unique_ptr<IWmaWriter> writer) : m_writer(std::move(writer)) {}

  int Open(CEncoderOpening& opening) override {
    const CAudioInfo& s = opening.settings;
    if (opening.AsksForSettings()) {
      const int answer = opening.questions.RunWmaSettings(opening.settings);
      if (answer != 0) return answer;
      opening.SettingsAnswered();
    }
    int result = 0;
    if (s.wmaSelect == 2) {
      m_writer->SetTwoPass(s.wma2Pass);
      result = m_writer->LoadProfileFile(s.wmaPRX);
    } else {
      result = m_writer->LoadSystemProfile(s.wmaSelect, s.wma4, s.wma7, 1);
    }
    if (result != 0) return result;

    const WAVEFORMATEX* f = opening.format;
    result = m_writer->Open(opening.file, f != nullptr ? f->nSamplesPerSec : 0,
                            f != nullptr ? f->nChannels : 0, f != nullptr ? f->wBitsPerSample : 0);
    if (result != 0) return result;
    // The number of passes is the writer's answer now, once.
    m_passes = (m_writer->IsTwoPass() ? 1 : 0) + 1;
    m_pass = 0;
    return 0;
  }
  int Write(const BYTE* data, int bytes) override { return m_writer->WriteAudio(data, bytes); }
  // Only after the first of two passes: EndPass clears the writer's two-pass flag.
  int EndPass(bool& again) override {
    again = false;
    ++m_pass;
    if (!m_writer->IsTwoPass()) return 0;
    const int result = m_writer->EndPass();
    if (result != 0) return result;
    again = m_pass < m_passes;
    return 0;
  }
  int Close() override {
    m_passes = 1;
    return m_writer->Close();
  }
  // As the writer's two-pass flag says, without asking it for every block.
  bool IsFirstOfTwoPasses() override { return m_passes == 2 && m_pass == 0; }

 private:
  std::unique_ptr<IWmaWriter> m_writer;
  int m_passes = 1;
  int m_pass = 0;
};

}  // namespace

std::unique_ptr<CJobEncoder> MakeWavEncoder(std::unique_ptr<IWavWriter> writer) {
  return std::make_unique<CJobWavEncoder>(std::move(writer));
}

std::unique_ptr<CJobEncoder> MakeMp3Encoder(std::unique_ptr<IMp3Encoder> encoder) {
  return std::make_unique<CJobMp3Encoder>(std::move(encoder));
}

std::unique_ptr<CJobEncoder> MakeWmaEncoder(std::unique_ptr<IWmaWriter> writer) {
  return std::make_unique<CJobWmaEncoder>(std::move(writer));
}
