#include "converter/control/cconversionjob.h"

#include <utility>

#include "common/cinicreate.h"
#include "common/localtext.h"
#include "converter/control/cconversionhost.h"
#include "converter/control/cconversionquestions.h"
#include "converter/control/errormessages.h"
#include "foundation/fileidentity.h"
#include "foundation/pathfunctions.h"
#include "platform/acm/acmformats.h"

namespace {

const char* ExtensionOf(int type) {
  const OutputTypeInfo* row = FindOutputType(type);
  return row != nullptr ? row->extension : nullptr;
}

// The decoder ignores the count; the job has always asked for this much.
constexpr int kBlockRequest = 2048;

// Marks a conversion as running for as long as it is in scope.
class Running {
 public:
  explicit Running(bool& flag) : m_flag(flag) { m_flag = true; }
  ~Running() { m_flag = false; }
  Running(const Running&) = delete;
  Running& operator=(const Running&) = delete;

 private:
  bool& m_flag;
};

}  // namespace

void CConversionParts::SetEncoders(std::unique_ptr<IWavWriter> wavWriter,
                                   std::unique_ptr<IMp3Encoder> mp3Encoder,
                                   std::unique_ptr<IWmaWriter> wmaWriter) {
  encoders[EncoderFamily::CodecManagerWav] = MakeWavEncoder(std::move(wavWriter));
  encoders[EncoderFamily::Mp3Library] = MakeMp3Encoder(std::move(mp3Encoder));
  encoders[EncoderFamily::WmaWriter] = MakeWmaEncoder(std::move(wmaWriter));
}

CConversionJob::CConversionJob(CConversionHost& host, CConversionQuestions& questions,
                               CConversionParts parts, CAudioInfo::Role settingsRole)
    : m_host(host),
      m_questions(questions),
      m_info(settingsRole),
      m_encoders(std::move(parts.encoders)),
      m_makeDecoder(std::move(parts.makeDecoder)),
      m_makeSourceDecoder(std::move(parts.makeSourceDecoder)),
      m_tagStep(std::move(parts.tagStep)),
      m_shareInput(std::move(parts.shareInput)) {}

bool CConversionJob::TagsWanted() const {
  if (!m_tagStep) return false;
  if (m_tagMode == CTagStep::Mode::Stored) return ProfileGetInt("data", "Tags", 1) != 0;
  return m_tagMode == CTagStep::Mode::On;
}

CConversionJob::~CConversionJob() = default;

namespace {

// Runs a step when it goes out of scope.
template <typename Step>
class AtExit {
 public:
  explicit AtExit(Step step) : m_step(std::move(step)) {}
  ~AtExit() { m_step(); }
  AtExit(const AtExit&) = delete;
  AtExit& operator=(const AtExit&) = delete;

 private:
  Step m_step;
};

}  // namespace

void CConversionJob::DropSingleChoice() {
  if (m_nBatch == kBatchNone) m_savedWavFormat.Free();
}

void CConversionJob::OnConversion(const std::string& input, const std::string& output, int type) {
  if (m_bConverting) return;
  Running running(m_bConverting);
  // A format asked for ahead of this conversion serves it alone.
  const AtExit dropChoice([this] { DropSingleChoice(); });
  // The decoder's duration probe, its graph and the tag step take the input from one open.
  const std::shared_ptr<void> oneOpen = m_shareInput ? m_shareInput() : nullptr;
  m_nLastError = 0;

  m_strInputPath = input;
  m_strOutputPath = output;
  if (m_strInputPath.empty()) {
    ReportError(kErrorNoInput);
    return;
  }

  // The previous conversion's decoder goes here.
  m_decoder.Attach(NewDecoder(type));
  if (Decoder() == nullptr || Decoder()->Open(m_strInputPath.c_str()) != 0) {
    m_decoder.Clear();
    ReportError(kErrorCannotDecode);
    return;
  }

  DecideOutput(type);
  if (m_nBatch != kBatchNone && ExtensionOf(type) != nullptr && !m_batchKeep.empty()) {
    // Later files of the batch keep away from this one's output.
    m_batchKeep.push_back(IdentifyFile(m_strOutputPath));
    if (!m_strBatchNote.empty()) {
      m_questions.SendLogLine(m_strInputPath, kLogViewerTitle);
      m_questions.SendLogLine(m_strBatchNote, kLogViewerTitle);
      m_questions.SendLogLine("", kLogViewerTitle);
    }
  }
  m_strWritePath = m_host.OutputFileFor(m_strOutputPath);
  m_bStopAsked = false;
  // The timer runs while a settings dialog or the chooser is open: it must not show the last
  // conversion's progress meanwhile, nor leave it behind when that dialog is cancelled.
  m_dPercent = 0;
  m_host.Started();

  int result = 0;
  if (const OutputTypeInfo* row = FindOutputType(type)) {
    const auto found = m_encoders.find(row->family);
    if (found != m_encoders.end() && found->second != nullptr) {
      m_pEncoder = found->second.get();
      result = Convert(*m_pEncoder, row->type);
      // Every family writes the end of its file when it is closed: a file that could not be
      // completed is a failure, unless the conversion had failed already.
      const int closed = m_pEncoder->Close();
      m_pEncoder = nullptr;
      if (result == 0) result = closed;
      // The tags go into the complete audio once, before the file takes the output's name.
      if (result == 0 && !m_bStopAsked && TagsWanted()) {
        // The decoder is done with the input: what it holds of it (a cover, too) goes first.
        if (Decoder() != nullptr) Decoder()->Close();
        const CTagStep::Result tagged =
            m_tagStep(m_strInputPath, m_strWritePath, row->type, m_info.VOL, m_adjustTags);
        for (const std::string& note : tagged.notes) m_host.OutputNote(note);
        result = tagged.error;
      }
      // The file is closed: the host may put it in place now.
      const OutputEnd end = result != 0    ? OutputEnd::Failed
                            : m_bStopAsked ? OutputEnd::Stopped
                                           : OutputEnd::Complete;
      const int placed = m_host.OutputClosed(m_strOutputPath, m_strWritePath, end);
      if (result == 0) result = placed;
    } else {
      result = kErrorCannotCreateOutput;  // no encoder for the type among the parts
    }
  }
  // Without a type no encoder is touched.
  if (result != 0) ReportError(result);
  FinishRun(result);
}

namespace {

// The encoder of a measuring pass: it takes every block and writes nothing.
class CMeasureOnly : public CJobEncoder {
 public:
  int Open(CEncoderOpening&) override { return 0; }
  int Write(const BYTE*, int) override { return 0; }
  int Close() override { return 0; }
};

}  // namespace

CDecAudio* CConversionJob::NewDecoder(int type, bool sourceSamples) {
  // The type's row says which decoder it takes.
  const OutputTypeInfo* row = FindOutputType(type);
  const bool own = sourceSamples || (row != nullptr && row->sourcePcm);
  const auto& make = own && m_makeSourceDecoder ? m_makeSourceDecoder : m_makeDecoder;
  return make ? make().release() : nullptr;
}

int CConversionJob::AskWavTargetFirst(const std::string& path, int type) {
  const OutputTypeInfo* row = FindOutputType(type);
  if (m_bConverting || row == nullptr || row->family != EncoderFamily::CodecManagerWav ||
      m_savedWavFormat.GetCount() > 0)
    return 0;
  const auto found = m_encoders.find(row->family);
  if (found == m_encoders.end() || found->second == nullptr) return 0;
  Running running(m_bConverting);
  // The input a failure here is reported for.
  m_strInputPath = path;
  // The chooser is opened on what the conversion's decoder gives, as it is in the conversion.
  m_decoder.Attach(NewDecoder(type));
  if (Decoder() == nullptr || Decoder()->Open(m_strInputPath.c_str()) != 0) {
    m_decoder.Clear();
    return kErrorCannotDecode;
  }
  CEncoderOpening opening(row->type, Decoder()->GetFormat(), path, m_info, m_questions, m_nBatch,
                          m_savedWavFormat);
  const int asked = found->second->AskFirst(opening);
  Decoder()->Close();
  return asked;
}

int CConversionJob::MeasureInput(const std::string& path, int type, const WAVEFORMATEX* wavTarget) {
  if (m_bConverting) return 0;
  Running running(m_bConverting);
  m_strInputPath = path;
  if (type == kOutputWav && wavTarget == nullptr && m_savedWavFormat.GetCount() > 0)
    wavTarget = reinterpret_cast<const WAVEFORMATEX*>(m_savedWavFormat.Get());
  // A wide WAV target is written from the source's own samples (see CJobWavEncoder): of the same
  // channels they are what the file holds, so they are measured; a mix to other channels is
  // made as the 16-bit decoder makes its stereo, which is then measured.
  bool own = type == kOutputWav && wavTarget != nullptr && wavro::acm::IsWideFormat(*wavTarget);
  for (;;) {
    m_decoder.Attach(NewDecoder(type, own));
    if (Decoder() == nullptr || Decoder()->Open(m_strInputPath.c_str()) != 0) {
      m_decoder.Clear();
      DropSingleChoice();
      return kErrorCannotDecode;
    }
    const WAVEFORMATEX* decoded = Decoder()->GetFormat();
    if (!own || decoded == nullptr || decoded->nChannels == wavTarget->nChannels) break;
    own = false;
  }
  StartRun();
  CMeasureOnly none;
  const int result = RunPass(none);
  // A stopped pass has not measured the whole input.
  const int ended = result == 0 && m_bStop ? kErrorCancelled : result;
  FinishRun();
  // No conversion follows a failed measure.
  if (ended != 0) DropSingleChoice();
  return ended;
}

void CConversionJob::OnStop() {
  m_bStop = true;
  if (m_bConverting) m_bStopAsked = true;
}

namespace {

// The output (or input) path with the type's extension. When that is the input itself, however
// it is spelled (another case, "./", "..", a link, a hard link), it is spelled as the input is,
// so that its "_conv" name is made from the input's own name.
std::string OutputCandidate(const std::string& input, const FileIdentity& in,
                            const std::string& output, const char* ext) {
  const std::string out = GetPathWithoutExt(output.empty() ? input : output) + ext;
  return IsSameFileName(IdentifyFile(out), in) ? GetPathWithoutExt(input) + ext : out;
}

}  // namespace

std::string OutputPathFor(const std::string& input, const std::string& output, int type) {
  const char* ext = ExtensionOf(type);
  if (ext == nullptr) return output.empty() ? input : output;
  // Never write over the input, whatever name the output gives it.
  const FileIdentity in = IdentifyFile(input);
  return PickOutputName(OutputCandidate(input, in, output, ext), std::vector<FileIdentity>{in});
}

int CConversionJob::DecideOutput(int type) {
  m_nOutputType = type;
  if (m_strInputPath.empty()) return m_nOutputType;

  const std::string alone = OutputPathFor(m_strInputPath, m_strOutputPath, m_nOutputType);
  m_strBatchNote.clear();
  const char* ext = ExtensionOf(m_nOutputType);
  if (m_nBatch != kBatchNone && ext != nullptr && !m_batchKeep.empty()) {
    // In a batch the output replaces no other file of the batch and no output that an earlier
    // file of it has written.
    const std::string candidate =
        OutputCandidate(m_strInputPath, IdentifyFile(m_strInputPath), m_strOutputPath, ext);
    m_strOutputPath = PickOutputName(candidate, m_batchKeep);
    if (m_strOutputPath != alone)
      m_strBatchNote = LocalText(alone + " はこのバッチの別の入力ファイルか先に書いた出力ファイル" +
                                     "なので、出力は " + m_strOutputPath + " です",
                                 alone + " is another input or an earlier output of this batch; " +
                                     "the output is " + m_strOutputPath);
  } else {
    m_strOutputPath = alone;
  }
  m_host.OutputNamed(m_strOutputPath);
  return m_nOutputType;
}

void CConversionJob::SetBatchFiles(const std::vector<std::string>& inputs) {
  m_batchKeep.clear();
  m_batchKeep.reserve(inputs.size() * 2);
  for (const std::string& path : inputs) m_batchKeep.push_back(IdentifyFile(path));
}

bool CConversionJob::BeginBatch() {
  if (m_bConverting) return false;
  m_nBatch = kBatchFirst;
  return true;
}

void CConversionJob::EndBatch() {
  m_nBatch = kBatchNone;
  m_batchKeep.clear();
  m_savedWavFormat.Free();
}

void CConversionJob::ReportError(int errorNumber) {
  m_nLastError = errorNumber;
  const std::string caption = GetErrorCaption(errorNumber);
  const std::string text = GetErrorMessage(errorNumber);
  if (text.empty()) return;

  bool sent = false;
  if (m_nBatch != kBatchNone) {
    // A viewer that did not take one line does not get the others of this file: one wait for a
    // hung viewer per file, and the box says it all.
    sent = m_questions.SendLogLine(m_strInputPath, kLogViewerTitle) &&
           m_questions.SendLogLine(caption + " - " + text, kLogViewerTitle) &&
           m_questions.SendLogLine("", kLogViewerTitle);
  }
  if (!sent) {
    m_questions.ShowWarning(text, caption);
    // Only a message the user has seen leads to the hint.
    m_info.ApplyErrorHint(errorNumber);
  }
  // So that the end of the conversion does not show "100 %".
  m_bStop = true;
}

void CConversionJob::StartRun() {
  m_bStop = false;
  m_host.PassStarted();
  m_time.ClearTotal();
  m_time.Mark();
  m_dPercent = 0;
  m_loudness.BeginPass(Decoder() != nullptr ? Decoder()->GetFormat() : nullptr);
}

void CConversionJob::FinishRun(std::optional<int> result) {
  // A pass that was neither stopped nor failed shows its end.
  const bool complete = !m_bStop;
  m_bStop = true;
  if (result)
    m_host.Finished(*result, complete);
  else
    m_host.PassFinished();
  m_time.ClearTotal();
  if (Decoder() != nullptr) Decoder()->Close();
}

void CConversionJob::YieldToUser() {
  // Only decoding, scaling and encoding count as processing time, not the user's turn.
  m_time.Accumulate();
  m_host.Progress({m_dPercent, m_time.GetTotal(), IsFirstOfTwoPasses()});
  m_time.Mark();
  m_dPercent = Decoder()->GetProgress();
}

void CConversionJob::ReadBlock() {
  m_pBlock = nullptr;
  m_nBlockLength = Decoder()->Read(&m_pBlock, kBlockRequest);
  if (m_nBlockLength >= 0) {
    // VOL is read anew for every block: a change made meanwhile applies from the next one on.
    m_loudness.Process(m_pBlock, m_nBlockLength, Decoder()->GetFormat(), m_info.VOL);
  }
}

int CConversionJob::Convert(CJobEncoder& encoder, OutputType type) {
  const bool runFirst = encoder.StartsRunBeforeOpen();
  if (runFirst) StartRun();
  CEncoderOpening opening(type, Decoder()->GetFormat(), m_strWritePath, m_info, m_questions,
                          m_nBatch, m_savedWavFormat);
  opening.decodeAtSourceResolution = [this]() -> const WAVEFORMATEX* {
    if (!m_makeSourceDecoder) return nullptr;
    std::unique_ptr<CDecAudio> own = m_makeSourceDecoder();
    if (!own || own->Open(m_strInputPath.c_str()) != 0) return nullptr;
    m_decoder.Attach(own.release());
    m_loudness.BeginPass(Decoder()->GetFormat());
    return Decoder()->GetFormat();
  };
  const int opened = encoder.Open(opening);
  if (opened != 0) {
    // A cancel is silent: without the stop flag the end would show "100 %".
    m_bStop = true;
    return opened;
  }
  if (!runFirst) StartRun();
  for (;;) {
    const int result = RunPass(encoder);
    if (result != 0 || m_bStop) return result;
    bool again = false;
    if (const int ended = encoder.EndPass(again); ended != 0 || !again) return ended;
    FinishRun();
    // The next pass decodes the input again from its beginning.
    Decoder()->Open(m_strInputPath.c_str());
    StartRun();
  }
}

int CConversionJob::RunPass(CJobEncoder& encoder) {
  while (!m_bStop) {
    YieldToUser();
    ReadBlock();
    if (m_nBlockLength <= 0) {
      // The end of the input, or a decoding failure before it.
      return m_nBlockLength < CDecAudio::READ_END ? kErrorStreamReadFailed : 0;
    }
    if (const int result = encoder.Write(m_pBlock, m_nBlockLength); result != 0) return result;
  }
  return 0;
}
