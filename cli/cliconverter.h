#pragma once
// One conversion engine per process: the job of the converter with a host without a window.

#include <memory>
#include <string>

#include "cli/clioptions.h"
#include "cli/clitasks.h"
#include "cli/workerpool.h"
#include "converter/control/caudioinfo.h"
#include "platform/acm/acmformats.h"
#include "platform/tags/mediatags.h"

struct CliSettings {
  int type = 0;
  CAudioInfo record;  // the stored record with the command line's changes, never saved
  std::optional<WavFormatSpec> wavFormat;
  bool noOverwrite = false;
  bool tags = true;
  // --mp3-vbr without --mp3-vbr-bitrate: the quality scale over the format's whole range.
  bool mp3WholeRange = false;
  bool strict = false;     // an input shorter than it declares fails
  bool keepSame = false;   // an input already of the output type is copied
  bool copyOther = false;  // a listed file that is not audio is copied into the output tree
};

// Below this share of its declared length an input's audio is short: a cut download, a damaged
// copy.
inline constexpr double kShortShare = 0.9;

// The record of a --wav-format: PCM at any rate, width and channel count a PCM stream takes,
// another tag only as its codec offers it; nullopt when there is none.
std::optional<wavro::acm::FormatRecord> FindWavTarget(const WavFormatSpec& spec);

// An input that is already what the output type writes, so that encoding it again would only
// lose (--keep-same): the same container and codec, with no volume or format change asked for.
bool IsAlreadyOfType(const MediaFacts& facts, const CliSettings& settings);

// The stored settings (Wavro's own, under its registry key) with the command line's changes.
CliSettings ResolveSettings(const CliOptions& options);

class CliConverter {
 public:
  explicit CliConverter(const CliSettings& settings);
  ~CliConverter();

  TaskOutcome Convert(const CliTask& task, ProgressSink& sink);

 private:
  // A file that is not audio: passed over, or copied with --copy-other.
  TaskOutcome NotAudio(const CliTask& task, TaskOutcome out);
  struct Engine;
  const CliSettings& settings_;
  std::unique_ptr<Engine> engine_;
};
