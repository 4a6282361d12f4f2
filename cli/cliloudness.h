#pragma once
// Loudness on the command line: which files make an album, the gains a normalised run applies,
// the ReplayGain tags, and how a file's loudness reads on its line and in the report.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "cli/clioptions.h"
#include "cli/clitasks.h"
#include "cli/workerpool.h"
#include "platform/tags/mediatags.h"

// The album a task belongs to: its input's folder, or with byTag its album artist (the artist
// where there is none) and album tags; a file without an album tag is an album of its own.
std::string AlbumKey(const CliTask& task, bool byTag);

// The album's loudness from its tracks' measures: the gated loudness of all their blocks, the
// range as the widest of the tracks', the peaks the highest. Not measured when none of the tracks
// was.
TaskLoudness AlbumLoudness(const std::vector<const TaskLoudness*>& tracks);

// The gain of each task of a normalised run, from the measures of its first pass: each track's
// own, or with album one gain per album (keys from AlbumKey), found from the album's loudness and
// its highest true peak. Tasks not measured get none.
struct TaskGain {
  std::optional<double> gainDb;
  bool limited = false;
};
std::vector<TaskGain> NormalizationGains(const std::vector<TaskLoudness>& measures,
                                         const std::vector<std::string>& albumKeys,
                                         double targetLufs, bool album);

// A measure with a gain applied: what the normalised file measures (its gating blocks are left
// behind).
TaskLoudness Normalized(const TaskLoudness& measure, double gainDb, bool limited);

// Sets the ReplayGain 2.0 fields of a track (and of its album, when given) in the form the
// container's players read: REPLAYGAIN_* everywhere, and R128_TRACK_GAIN / R128_ALBUM_GAIN in
// Opus instead. Silence has no gain: its fields are removed.
void SetReplayGain(MediaTags& tags, TagContainer container, const TaskLoudness& track,
                   const TaskLoudness* album);

// " (-16.0 LUFS, LRA 4.2 LU, peak -1.3 dBTP, gain +3.1 dB)" for a file's line; empty when it was
// not measured. "limited" follows a gain lowered to keep the true peak under the ceiling.
std::string LoudnessNote(const TaskLoudness& l);
// "album FOLDER: gain -3.21 dB (-14.8 LUFS, peak -0.5 dBTP), 3 file(s)", the album named by its
// key.
std::string AlbumNote(const TaskLoudness& album, const std::string& key, std::size_t files);
