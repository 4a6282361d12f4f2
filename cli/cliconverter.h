#pragma once
// One conversion engine per process: the job of the converter with a host without a window.

#include <memory>
#include <string>

#include "cli/clioptions.h"
#include "cli/clitasks.h"
#include "cli/workerpool.h"
#include "converter/control/caudioinfo.h"
#include "converter/control/cformatsettings.h"
#include "platform/acm/acmformats.h"
#include "platform/tags/mediatags.h"

struct CliSettings {
  int type = 0;
  CAudioInfo record;        // the stored record with the command line's changes, never saved
  CFormatSettings formats;  // the same for the newer types
  std::optional<WavFormatSpec> wavFormat;
  bool noOverwrite = false;
  bool tags = true;
  // --mp3-vbr without --mp3-vbr-bitrate: the quality scale over the format's whole range.
  bool mp3WholeRange = false;
  bool strict = false;     // an input shorter than it declares fails
  bool keepSame = false;   // an input already of the output type is copied
  bool copyOther = false;  // a listed file that is not audio is copied into the output tree
  // Loudness: ReplayGain tags, albums by folder or by tag, normalising to a target.
  GainScope replayGain = GainScope::None;
  bool albumByTag = false;
  std::optional<double> normalize;
  bool normalizeAlbum = false;
  // Whether conversions measure their loudness, and whether they keep the gating blocks an
  // album's loudness is found from.
  bool Measures() const { return replayGain != GainScope::None || normalize.has_value(); }
  bool KeepsBlocks() const { return replayGain == GainScope::Album; }
  // Threads a conversion's decoder may take where its codec can use them: 0 as many as the
  // processors, 1 when several files convert at once (each worker has its own processor).
  unsigned decodeThreads = 0;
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

// Adds the album's ReplayGain fields to a finished output beside its track's, once every track of
// the album is done: the output is copied, tagged and renamed back, so it is never half written.
// False with the reason in detail.
bool WriteAlbumReplayGain(const std::string& output, int type, const TaskLoudness& track,
                          const TaskLoudness& album, std::string& detail);

class CliConverter {
 public:
  explicit CliConverter(const CliSettings& settings);
  ~CliConverter();

  // gain: the task's normalising gain (dB), which replaces the volume.
  TaskOutcome Convert(const CliTask& task, ProgressSink& sink,
                      std::optional<double> gainDb = std::nullopt, bool gainLimited = false);
  // The first pass of a normalised run: decodes the input as its conversion will and measures
  // it, writing nothing.
  TaskOutcome Measure(const CliTask& task, ProgressSink& sink);

 private:
  // A file that is not audio: passed over, or copied with --copy-other.
  TaskOutcome NotAudio(const CliTask& task, TaskOutcome out);
  // The measure of the conversion or measuring pass that has just ended.
  void TakeLoudness(TaskLoudness& loudness);
  struct Engine;
  const CliSettings& settings_;
  std::unique_ptr<Engine> engine_;
};
