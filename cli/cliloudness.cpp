/*
 * Groups tasks into albums by a text key, folds the measures of an album's tracks into one, and
 * turns measures into normalising gains, ReplayGain fields and text for the user. Nothing is kept
 * between calls. The keys AlbumKey makes group the measures in NormalizationGains and are read
 * back by AlbumNote, so the three share one key layout. Album loudness is found from the tracks'
 * gating blocks, so it has to be taken from measures that still hold them, not from what
 * Normalized returns.
 */
#include "cli/cliloudness.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>

#include "converter/encoding/loudnessgain.h"
#include "foundation/fileidentity.h"
#include "platform/loudness/loudnessmeter.h"

namespace {

// "/a.wav" gives "/" rather than an empty path, and a bare "a.wav" gives ".".
std::string ParentFolder(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
}

// Linear 1.0 is 0 dB and 0.5 about -6.0 dB; zero is caught first and becomes minus infinity.
double PeakDb(double linear) {
  return linear > 0 ? 20 * std::log10(linear) : -std::numeric_limits<double>::infinity();
}

}  // namespace

// The word before the first newline keeps the kinds of key apart, so a lone file cannot share a
// key with a tagged album. AlbumNote cuts that word off again.
std::string AlbumKey(const CliTask& task, bool byTag) {
  if (!byTag) return "folder\n" + NormalisedPath(ParentFolder(task.input));
  const MediaTags tags = ReadMediaTags(task.input);
  const std::string album = tags.Get("ALBUM");
  if (album.empty()) return "file\n" + task.inputKey;
  std::string artist = tags.Get("ALBUMARTIST");
  if (artist.empty()) artist = tags.Get("ARTIST");
  return "tag\n" + artist + "\n" + album;
}

// Loudness cannot be averaged over tracks, so the gate runs once over the blocks of all measured
// tracks together. Only pointers to the blocks are gathered; the tracks must stay alive during the
// call.
TaskLoudness AlbumLoudness(const std::vector<const TaskLoudness*>& tracks) {
  TaskLoudness album;
  std::vector<const std::vector<float>*> blocks;
  for (const TaskLoudness* t : tracks) {
    if (t == nullptr || !t->measured) continue;
    album.measured = true;
    blocks.push_back(&t->blocks);
    album.range = std::max(album.range, t->range);
    album.samplePeak = std::max(album.samplePeak, t->samplePeak);
    album.truePeak = std::max(album.truePeak, t->truePeak);
  }
  if (album.measured) album.integrated = wavro::loudness::GatedLoudness(blocks);
  return album;
}

std::vector<TaskGain> NormalizationGains(const std::vector<TaskLoudness>& measures,
                                         const std::vector<std::string>& albumKeys,
                                         double targetLufs, bool album) {
  std::vector<TaskGain> gains(measures.size());
  std::map<std::string, TaskLoudness> albums;
  if (album) {
    std::map<std::string, std::vector<const TaskLoudness*>> members;
    // Keys and measures are matched by index, so with album set there must be a key for each
    // measure. Without it the keys are not read.
    for (std::size_t i = 0; i < measures.size(); ++i) members[albumKeys[i]].push_back(&measures[i]);
    for (const auto& [key, tracks] : members) albums[key] = AlbumLoudness(tracks);
  }
  for (std::size_t i = 0; i < measures.size(); ++i) {
    if (!measures[i].measured) continue;
    const TaskLoudness& basis = album ? albums[albumKeys[i]] : measures[i];
    const NormalizeGain g = NormalizationGain(basis.integrated, basis.truePeak, targetLufs);
    gains[i].gainDb = g.gainDb;
    gains[i].limited = g.limited;
  }
  return gains;
}

// A gain in dB adds to the loudness but multiplies the linear peaks: +6 dB turns -20 LUFS into -14
// and a peak of 0.25 into about 0.5. The range stays, as a constant gain shifts loud and quiet
// parts alike.
TaskLoudness Normalized(const TaskLoudness& measure, double gainDb, bool limited) {
  TaskLoudness l = measure;
  l.blocks.clear();
  const double linear = DbToLinear(gainDb);
  l.integrated += gainDb;
  l.samplePeak *= linear;
  l.truePeak *= linear;
  l.gainApplied = true;
  l.gainDb = gainDb;
  l.limited = limited;
  return l;
}

void SetReplayGain(MediaTags& tags, TagContainer container, const TaskLoudness& track,
                   const TaskLoudness* album) {
  auto set = [&](const char* scope, const TaskLoudness& l) {
    const std::string prefix = std::string("REPLAYGAIN_") + scope;
    const std::string r128 = std::string("R128_") + scope + "_GAIN";
    double db = 0;
    int q78 = 0;
    // Both conversions must succeed whichever container is written, so one test decides between
    // setting and removing the fields.
    const bool known =
        l.measured && ReplayGainDb(l.integrated, &db) && OpusR128Gain(l.integrated, &q78);
    if (container == TagContainer::OggOpus) {
      // Opus players apply the R128 gains relative to -23 LUFS; ReplayGain fields there would be
      // applied on top by some of them.
      tags.Set(prefix + "_GAIN", "");
      tags.Set(prefix + "_PEAK", "");
      tags.Set(r128, known ? std::to_string(q78) : "");
      return;
    }
    tags.Set(prefix + "_GAIN", known ? ReplayGainText(db) : "");
    tags.Set(prefix + "_PEAK", known ? ReplayGainPeakText(l.truePeak) : "");
  };
  set("TRACK", track);
  if (album != nullptr) set("ALBUM", *album);
}

std::string LoudnessNote(const TaskLoudness& l) {
  if (!l.measured) return {};
  char text[160];
  if (!std::isfinite(l.integrated)) {
    std::snprintf(text, sizeof text, " (silence)");
    return text;
  }
  std::snprintf(text, sizeof text, " (%.1f LUFS, LRA %.1f LU, peak %.1f dBTP", l.integrated,
                l.range, PeakDb(l.truePeak));
  std::string note = text;
  if (l.gainApplied) {
    std::snprintf(text, sizeof text, ", gain %+.1f dB%s", l.gainDb, l.limited ? " limited" : "");
    note += text;
  }
  // The bracket is closed last so that the gain, when there is one, falls inside it.
  return note + ")";
}

std::string AlbumNote(const TaskLoudness& album, const std::string& key, std::size_t files) {
  // The key's kind comes first; an album of tags reads "artist - album".
  std::string name = key.substr(key.find('\n') + 1);
  for (std::size_t at = name.find('\n'); at != std::string::npos; at = name.find('\n', at))
    name.replace(at, 1, " - ");
  // The buffer holds just the figures; the name is joined as a string, so a long one is not cut.
  char text[160];
  double db = 0;
  if (ReplayGainDb(album.integrated, &db))
    std::snprintf(text, sizeof text, ": gain %s (%.1f LUFS, peak %.1f dBTP), %zu file(s)",
                  ReplayGainText(db).c_str(), album.integrated, PeakDb(album.truePeak), files);
  else
    std::snprintf(text, sizeof text, ": silence, %zu file(s)", files);
  return "album " + name + text;
}
