#pragma once
// The tags of a music file that a converter carries over, and the front cover.

#include <string>
#include <vector>

struct MediaTags {
  std::string title, artist, album, albumArtist;
  std::string track;  // "3" or "3/12"
  std::string disc;   // "1" or "1/2"
  std::string date, genre, comment;
  std::vector<unsigned char> cover;  // the picture's file bytes; empty without one
  std::string coverMime;             // "image/jpeg", "image/png"

  bool Empty() const;
};

// What FFmpeg finds in the file (the container's and the audio stream's metadata, the attached
// picture). The file is opened as a local file only; nothing it names is followed. A file that
// cannot be read gives empty tags.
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
  Id3v2,    // MP3: ID3v2.4 with APIC
  RiffWav,  // WAV and Layer-3 WAV: a RIFF INFO list, and an "id3 " chunk with the cover
  Asf,      // WMA: ASF attributes and WM/Picture
};

struct TagWriteResult {
  std::string reason;    // empty when the tags were written
  bool damaged = false;  // the system failed part-way through the writing: the audio may be cut
};

// Writes the tags into the complete file at path. A file TagLib cannot read is left as it was.
TagWriteResult WriteMediaTags(const std::string& path, TagContainer container,
                              const MediaTags& tags);
