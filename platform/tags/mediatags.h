#pragma once
// The tags of a music file that a converter carries over, and the front cover.

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

// Every text field of a source under one set of names, whatever its container called them:
// TITLE, ARTIST, ALBUM, ALBUMARTIST, TRACKNUMBER ("3" or "3/12"), DISCNUMBER, DATE, GENRE,
// COMMENT, COMPOSER, LYRICIST, CONDUCTOR, LYRICS, ISRC, COMPILATION, LABEL, CATALOGNUMBER, BPM,
// MUSICBRAINZ_TRACKID and the other MUSICBRAINZ_ ids, REPLAYGAIN_TRACK_GAIN and its siblings,
// R128_TRACK_GAIN, R128_ALBUM_GAIN; any other field under its own name in capitals. The writer
// puts each where the output's container keeps it.
struct MediaTags {
  std::vector<std::pair<std::string, std::string>> fields;  // in the source's order, UTF-8
  std::vector<unsigned char> cover;  // the front cover's file bytes; empty without one
  std::string coverMime;             // "image/jpeg", "image/png"
  // Why a cover the source has was left out; empty when none was.
  std::string coverSkipped;

  bool Empty() const { return fields.empty() && cover.empty(); }
  // The first value of a field; empty when there is none.
  std::string Get(const std::string& name) const;
  // Sets a field to one value, or removes it for an empty one.
  void Set(const std::string& name, const std::string& value);
  // Removes the loudness gains, which a changed volume would make wrong. Here, not beside the
  // reading, so that a front end that only adjusts tags (the window) links no FFmpeg for it.
  void DropGains() {
    std::erase_if(fields, [](const auto& f) {
      return f.first.rfind("REPLAYGAIN_", 0) == 0 || f.first.rfind("R128_", 0) == 0;
    });
  }
};

// Covers up to this size are carried; a larger one is left out.
inline constexpr std::size_t kMaxCoverBytes = 16u << 20;

// What FFmpeg finds in the file (the container's and the audio stream's metadata, the attached
// picture). The file is opened as a local file only; nothing it names is followed. A file that
// cannot be read gives empty tags. Text that is not UTF-8 is read as Shift-JIS where it is that
// cleanly, else as Windows-1252.
MediaTags ReadMediaTags(const std::string& path);

// Whether FFmpeg finds an audio stream in the file (opened as MediaTags are read): a cover or
// a text in a folder of music has none.
bool HasAudioStream(const std::string& path);

// What a converter asks of an input before it decodes it: its first audio stream, and the
// length the file declares for it (its header's, not one estimated from the bit rate).
struct MediaFacts {
  bool audio = false;
  double declaredSeconds = -1;  // below 0: the file declares none
  std::string container;        // FFmpeg's names: "mp3", "wav", "flac" ...
  std::string codec;            // "mp3", "pcm_s16le", "wmav2" ...
  int sampleRate = 0;
  int channels = 0;
};
MediaFacts ProbeMedia(const std::string& path);

// Where the tags go in each kind of output.
enum class TagContainer {
  Id3v2,    // MP3: ID3v2.4 with APIC, other fields as TXXX
  RiffWav,  // WAV and Layer-3 WAV: a RIFF INFO list and an "ID3 " chunk with all, before the audio
  Asf,      // WMA: ASF attributes (WM/... or the field's name) and WM/Picture
  Flac,     // FLAC: Vorbis comments and a PICTURE block
  OggVorbis,  // Ogg Vorbis: Vorbis comments with METADATA_BLOCK_PICTURE
  OggOpus,    // Opus: the same in its OpusTags
  Mp4,        // AAC and ALAC in MP4: iTunes atoms, other fields as freeform atoms, covr
};

struct TagWriteResult {
  std::string reason;    // empty when the tags were written
  bool damaged = false;  // the system failed part-way through the writing: the audio may be cut
  // What was written otherwise than the source had it (a value cut to fit); empty when nothing.
  std::vector<std::string> details;
};

// Writes the tags into the complete file at path. A file TagLib cannot read is left as it was.
TagWriteResult WriteMediaTags(const std::string& path, TagContainer container,
                              const MediaTags& tags);
