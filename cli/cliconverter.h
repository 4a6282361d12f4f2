#pragma once
// One conversion engine per process: the job of the converter with a host without a window.

#include <memory>
#include <string>

#include "cli/clioptions.h"
#include "cli/clitasks.h"
#include "cli/workerpool.h"
#include "converter/control/caudioinfo.h"
#include "platform/acm/acmformats.h"

struct CliSettings {
  int type = 0;
  CAudioInfo record;  // the stored record with the command line's changes, never saved
  std::optional<WavFormatSpec> wavFormat;
  bool noOverwrite = false;
  bool tags = true;
};

// The record of a --wav-format: PCM at any rate, width and channel count a PCM stream takes,
// another tag only as its codec offers it; nullopt when there is none.
std::optional<wavro::acm::FormatRecord> FindWavTarget(const WavFormatSpec& spec);

// The stored settings (Wavro's own, under its registry key) with the command line's changes.
CliSettings ResolveSettings(const CliOptions& options);

class CliConverter {
 public:
  explicit CliConverter(const CliSettings& settings);
  ~CliConverter();

  TaskOutcome Convert(const CliTask& task, ProgressSink& sink);

 private:
  struct Engine;
  const CliSettings& settings_;
  std::unique_ptr<Engine> engine_;
};
