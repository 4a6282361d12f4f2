#pragma once
// The conversion job: one input file to one output file, block by block, on the user-interface
// thread. It keeps the window responsive by pumping messages before every block, which is also
// how Stop and the progress timer reach it.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/ctimemmanager.h"
#include "converter/control/caudioinfo.h"
#include "converter/control/cjobencoder.h"
#include "converter/control/ctagstep.h"
#include "converter/control/outputtype.h"
#include "converter/decoding/cdecaudio.h"
#include "converter/encoding/cloudnessstep.h"
#include "foundation/cmembuffbase.h"
#include "foundation/fileidentity.h"
#include "platform/win/wintypes.h"

class CConversionHost;
class CConversionQuestions;

// The output file for an input: the output path (the input's when empty) with the extension of
// the output type, and "_conv" before it when that would be the input itself, by its own name or
// another spelling of it (letter case, "./", "..", a link, a hard link). Other types leave the
// path as it is.
std::string OutputPathFor(const std::string& input, const std::string& output, int type);

// The parts the job drives. The encoders live as long as the job and serve every conversion; the
// decoder factory makes a new decoder for each conversion.
struct CConversionParts {
  std::function<std::unique_ptr<CDecAudio>()> makeDecoder;
  // The decoder for the types that keep the source's own samples (OutputTypeInfo::sourcePcm);
  // without one they get makeDecoder's.
  std::function<std::unique_ptr<CDecAudio>()> makeSourceDecoder;
  // The encoder of each family of the output type table (see cjobencoder.h).
  std::map<EncoderFamily, std::unique_ptr<CJobEncoder>> encoders;
  // The tag step (CTagStep::Run for the program); without one no tags are written.
  std::function<CTagStep::Result(const std::string& input, const std::string& written, int type,
                                 int volume, const CTagStep::Adjust& adjust)>
      tagStep;
  // Held by the job for the length of a conversion: while what it returns lives, the readers of
  // the input (the decoder's duration probe, its graph, the tag step) share one open of it. May
  // be empty.
  std::function<std::shared_ptr<void>()> shareInput;

  // The families of the first four types, each over its own contract.
  void SetEncoders(std::unique_ptr<IWavWriter> wavWriter, std::unique_ptr<IMp3Encoder> mp3Encoder,
                   std::unique_ptr<IWmaWriter> wmaWriter);
};

class CConversionJob {
 public:
  // Batch states.
  static constexpr int kBatchNone = CEncoderOpening::kBatchNone;
  static constexpr int kBatchFirst = CEncoderOpening::kBatchFirst;
  static constexpr int kBatchRest = CEncoderOpening::kBatchRest;

  // The settings record loads itself here; as the master record (the window's) it saves itself
  // when the job is destroyed. A front end that must not change the stored settings passes Copy.
  CConversionJob(CConversionHost& host, CConversionQuestions& questions, CConversionParts parts,
                 CAudioInfo::Role settingsRole = CAudioInfo::Role::Master);
  virtual ~CConversionJob();

  CConversionJob(const CConversionJob&) = delete;
  CConversionJob& operator=(const CConversionJob&) = delete;

  // Converts input to an output named from output (empty: beside the input) and the output type
  // (an OutputType, or any other value for none: nothing is written). The host hears of it
  // through its events; failures are reported inside. Ignored while a conversion runs, so a
  // nested conversion never replaces the decoder the running one reads.
  void OnConversion(const std::string& input, const std::string& output, int type);
  // Decodes the input to its end as a conversion does, through the volume and loudness steps,
  // which measure it as they are set (Loudness().SetMeasuring); nothing is written. type is the
  // output type the measure is for: the input is decoded as its conversion will decode it (the
  // source's own channels and samples for the newer types, and for a wide WAV target of the
  // source's channel count: the one the caller names with wavTarget, or the one a batch has kept),
  // so that the measure is of what that target is written from. 0, or the error number of an
  // input that cannot be decoded or fails before its end; -2 when stopped. Ignored while
  // converting.
  int MeasureInput(const std::string& path, int type = kOutputNone,
                   const WAVEFORMATEX* wavTarget = nullptr);
  // For a conversion to type that must know its WAV target before it runs (a measure of what that
  // target is written from): shows the codec manager's chooser now, on the 16-bit PCM the input
  // decodes to, unless a batch keeps a format already. The next conversion (a single one, or the
  // batch's files) then takes that format without asking. Other types ask nothing. 0, -2 when
  // the chooser is cancelled, or the error number of an input that cannot be decoded.
  int AskWavTargetFirst(const std::string& path, int type);
  // Stop: the running block loop ends after its current block.
  void OnStop();

  // The batch dialog opens and closes. BeginBatch refuses (false) while a conversion runs.
  bool BeginBatch();
  void EndBatch();
  // A run of the batch starts on these files: until the next run no output of it replaces one
  // of them or an output an earlier file of the run was given. Such an output takes the next
  // free "_conv" name, and a line to the viewer says so.
  void SetBatchFiles(const std::vector<std::string>& inputs);

  // Shows or sends the message of an error number and sets the stop flag; 0 and -2 are silent.
  void ReportError(int errorNumber);
  // The error number the last conversion ended with: 0, -2 or a number of the error table.
  int LastErrorNumber() const { return m_nLastError; }

  bool IsConverting() const { return m_bConverting; }
  bool IsStopped() const { return m_bStop; }
  int GetBatchState() const { return m_nBatch; }
  // The type, the input and the output of the running or the last conversion.
  int GetOutputType() const { return m_nOutputType; }
  const std::string& GetInputPath() const { return m_strInputPath; }
  const std::string& GetOutputPath() const { return m_strOutputPath; }
  // The file the encoder writes: the output path, or what the host's output-path step gave.
  const std::string& GetWritePath() const { return m_strWritePath; }

  // What the progress display shows.
  double GetProgressPercent() const { return m_dPercent; }
  DWORD GetProcessingTime() { return m_time.GetTotal(); }
  // While the first of two passes runs.
  bool IsFirstOfTwoPasses() { return m_pEncoder != nullptr && m_pEncoder->IsFirstOfTwoPasses(); }

  // The master settings record.
  CAudioInfo& Settings() { return m_info; }
  // Measuring the PCM the encoder receives, and a gain that replaces the volume percent.
  CLoudnessStep& Loudness() { return m_loudness; }
  // Whether conversions carry the input's tags into their outputs (as stored by default).
  void SetTagMode(CTagStep::Mode mode) { m_tagMode = mode; }
  // Changes the tags last, before they are written (the loudness gains of a command line).
  void SetTagAdjuster(CTagStep::Adjust adjust) { m_adjustTags = std::move(adjust); }
  // The target format kept from the first file of a batch (empty otherwise).
  const CMemBuffBase<BYTE>& SavedWavFormat() const { return m_savedWavFormat; }

 private:
  // Stores the type and names the output (OutputNamed) for the conversion's paths.
  int DecideOutput(int type);
  void StartRun();
  // Forgets the format AskWavTargetFirst kept for a single conversion (outside a batch the saved
  // format can only be that one).
  void DropSingleChoice();
  // The end of a pass: between the two of a two-pass conversion, or with the conversion's
  // result at its end.
  void FinishRun(std::optional<int> result = std::nullopt);
  // The tag step runs for this conversion: there is one, and the mode (or the setting) wants it.
  bool TagsWanted() const;
  void YieldToUser();
  void ReadBlock();
  // The conversion through one encoder family, every pass of it; the encoder is still open
  // afterwards. 0, -2 or an error number.
  int Convert(CJobEncoder& encoder, OutputType type);
  // The block loop of one pass: until the end of the input, a Stop or a failure.
  int RunPass(CJobEncoder& encoder);

  // A decoder for the next conversion or measure, both reading the input alike.
  // A decoder for a conversion to type (kOutputNone: the 16-bit one).
  CDecAudio* NewDecoder(int type = kOutputNone, bool sourceSamples = false);
  CDecAudio* Decoder() const { return m_decoder.Get(); }

  CConversionHost& m_host;
  CConversionQuestions& m_questions;
  CAudioInfo m_info;
  CLoudnessStep m_loudness;
  std::map<EncoderFamily, std::unique_ptr<CJobEncoder>> m_encoders;
  CJobEncoder* m_pEncoder = nullptr;  // the family of the running conversion
  std::function<std::unique_ptr<CDecAudio>()> m_makeDecoder;
  std::function<std::unique_ptr<CDecAudio>()> m_makeSourceDecoder;
  CMemBuffClassBase<CDecAudio> m_decoder;
  CTimeMmanager m_time;
  double m_dPercent = 0;
  bool m_bStop = true;
  BYTE* m_pBlock = nullptr;
  int m_nBlockLength = 0;
  int m_nBatch = kBatchNone;
  CMemBuffBase<BYTE> m_savedWavFormat;
  // The files of the running batch and the outputs decided in it so far.
  std::vector<FileIdentity> m_batchKeep;
  std::string m_strBatchNote;  // why DecideOutput moved the batch's output, for the viewer
  int m_nOutputType = 0;
  std::string m_strInputPath;
  std::string m_strOutputPath;
  std::string m_strWritePath;
  bool m_bConverting = false;
  bool m_bStopAsked = false;  // Stop was pressed during this conversion
  CTagStep::Mode m_tagMode = CTagStep::Mode::Stored;
  CTagStep::Adjust m_adjustTags;
  decltype(CConversionParts::tagStep) m_tagStep;
  decltype(CConversionParts::shareInput) m_shareInput;
  int m_nLastError = 0;
};
