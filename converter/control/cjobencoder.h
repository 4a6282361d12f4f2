#pragma once
// The one seam between the conversion job and the encoders. The job drives every output type
// the same way:
//
//   Open (asks the user what the family needs, opens the output)   -> 0 or an error number
//   one pass:  Write for every block of the input, in order         -> 0 or an error number
//   EndPass after a pass that reached the end of the input          -> 0 or an error number;
//       again = true: the job ends the pass, opens the decoder on the input anew and runs
//       another pass (the first of two WMA passes)
//   Close, always after Open, whatever happened before              -> 0 or an error number
//
// Error numbers are those of foundation/errornumbers.h; -2 is a silent cancel. The pass begins
// (progress at 0, Stop enabled) after Open, or before it when StartsRunBeforeOpen says so; a
// Stop ends the pass after its block and the job goes straight to Close. A failing Close is the
// conversion's failure unless an earlier one happened: that one is reported.
//
// A new family: a class deriving from CJobEncoder (it may keep whatever it needs between the
// calls; one instance serves every conversion of the job), an EncoderFamily of outputtype.h
// for its rows of the output type table, and its instance in CConversionParts::encoders under
// that family in MakeProgramParts (cprogramparts.cpp). The window gets it from the media
// library through a stand-in that converter/app/main/medialoader.cpp makes for every family of
// the table. Open gets the decoder's format, the file to write (a temporary file of the host's
// when it has one), the master settings record, the user's questions and the batch's settings
// step; Write gets each block after the volume step, in place. The three families below keep
// their own contracts (iwavwriter.h, imp3encoder.h, iwmawriter.h) and reach the seam through
// adapters.

#include <functional>
#include <memory>
#include <string>

#include "converter/control/caudioinfo.h"
#include "converter/control/imp3encoder.h"
#include "converter/control/iwavwriter.h"
#include "converter/control/iwmawriter.h"
#include "converter/control/outputtype.h"
#include "foundation/cmembuffbase.h"
#include "platform/win/wintypes.h"

class CConversionQuestions;

// What the job gives a family for one conversion while it opens.
class CEncoderOpening {
 public:
  // Batch states, as the job keeps them.
  static constexpr int kBatchNone = 0;
  static constexpr int kBatchFirst = 1;  // no file has passed its settings step yet
  static constexpr int kBatchRest = 2;   // the settings step is done

  CEncoderOpening(OutputType outputType, const WAVEFORMATEX* pcm, const std::string& path,
                  CAudioInfo& record, CConversionQuestions& user, int& batchState,
                  CMemBuffBase<BYTE>& savedWavFormat)
      : type(outputType),
        format(pcm),
        file(path),
        settings(record),
        questions(user),
        m_batchState(batchState),
        m_savedWavFormat(savedWavFormat) {}

  const OutputType type;
  const WAVEFORMATEX* const format;  // the decoder's PCM
  const std::string& file;           // the file to write
  CAudioInfo& settings;              // the master record: the settings dialogs work on it
  CConversionQuestions& questions;

  // The settings step: a single conversion and the first file of a batch to reach it ask the
  // user; once one has been answered (SettingsAnswered), the batch's later files take the
  // answer as it is.
  bool AsksForSettings() const { return m_batchState != kBatchRest; }
  bool IsFirstOfBatch() const { return m_batchState == kBatchFirst; }
  void SettingsAnswered() {
    if (m_batchState == kBatchFirst) m_batchState = kBatchRest;
  }
  // The codec manager's target format kept from the first file of a batch; empty otherwise.
  CMemBuffBase<BYTE>& SavedWavFormat() { return m_savedWavFormat; }
  // For a target wider than the decoder's 16-bit PCM: the job decodes the input again at its
  // own resolution and answers that decoder's format (null when it cannot, the old decoder
  // stays then).
  std::function<const WAVEFORMATEX*()> decodeAtSourceResolution;

 private:
  int& m_batchState;
  CMemBuffBase<BYTE>& m_savedWavFormat;
};

class CJobEncoder {
 public:
  virtual ~CJobEncoder() = default;

  // True when the pass begins before Open: the codec manager's chooser is shown with the pass
  // already under way.
  virtual bool StartsRunBeforeOpen() const { return false; }
  // Asks now, before any pass, what Open would ask of a family whose answer decides how the input
  // is to be decoded (the codec manager's target format), and keeps the answer where Open takes
  // it; the others ask nothing here. 0, or -2 when the user cancels.
  virtual int AskFirst(CEncoderOpening& /*opening*/) { return 0; }
  virtual int Open(CEncoderOpening& opening) = 0;
  // A block of PCM in the opening's format; the block is the decoder's and stays so.
  virtual int Write(const BYTE* data, int bytes) = 0;
  virtual int EndPass(bool& again) {
    again = false;
    return 0;
  }
  virtual int Close() = 0;
  // While the first of two passes runs (the progress display says so).
  virtual bool IsFirstOfTwoPasses() { return false; }
};

// The adapters of the three families over their own contracts.
std::unique_ptr<CJobEncoder> MakeWavEncoder(std::unique_ptr<IWavWriter> writer);
std::unique_ptr<CJobEncoder> MakeMp3Encoder(std::unique_ptr<IMp3Encoder> encoder);
std::unique_ptr<CJobEncoder> MakeWmaEncoder(std::unique_ptr<IWmaWriter> writer);
