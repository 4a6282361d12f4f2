#pragma once
// Command line of wavro-cli: what the user asked for, before the stored settings fill the gaps.

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

struct WavFormatSpec {
  int tag = 1;  // WAVE format tag (1 = PCM)
  int rate = 44100;
  int bits = 16;  // what the codec's format record carries
  int channels = 2;
  bool isFloat = false;  // PCM of 32-bit floating point ("32f")
};

// Which ReplayGain tags a run writes, and which gain a normalised run applies.
enum class GainScope { None, Track, Album };

// The settings of the newer output types, each given only when the command line names it.
struct CliFormatOptions {
  std::optional<int> flacLevel;  // 0..12
  std::optional<int> opusKbps;
  std::optional<bool> opusVbr;
  std::optional<int> aacKbps;
  std::optional<int> vorbisQuality;  // -1..10
  std::optional<int> channels;       // 1..8
  std::optional<int> rate;           // Hz
  std::optional<int> bits;           // 16, 24 or 32
};

struct CliOptions {
  std::optional<int> type;  // output type, a value of the output type table
  std::string output;       // -o: a file for one input, a folder for many
  std::optional<int> mp3Mode;
  std::optional<int> mp3Bitrate;
  std::optional<int> mp3VbrQuality;  // given: VBR on
  std::optional<int> mp3VbrBitrate;
  std::optional<int> wmaSelect;  // 0 v4, 1 v7, 2 prx
  std::optional<int> wmaIndex;   // 1-based system profile index for v4/v7
  std::string wmaPrx;
  bool wmaTwoPass = false;
  std::optional<WavFormatSpec> wavFormat;
  CliFormatOptions formats;
  std::optional<int> volume;
  GainScope replayGain = GainScope::None;  // --replaygain track|album
  bool albumByTag = false;                 // --album-by tag: albums by their tags, not folders
  std::optional<double> normalize;         // --normalize [LUFS]: the target loudness
  bool normalizeAlbum = false;             // --normalize-album: one gain for each album
  bool recursive = false;
  bool noOverwrite = false;
  bool noTags = false;  // tags and cover art are carried over unless this is set
  int jobs = 0;         // 0: the number of cores
  bool help = false;
  bool version = false;
  bool listFormats = false;
  std::string filesFrom;      // --files-from: a list of inputs, "-" for standard input
  bool nulSeparated = false;  // -0: the list's names end with NUL instead of a line break
  bool dryRun = false;        // plan and print, write nothing
  std::string report;         // --report: one JSON object per input, as results come
  std::string nameTemplate;   // --name: output paths built from the tags
  bool copyOther = false;     // copy what is not audio into the output tree
  bool keepSame = false;      // copy an input already of the output type instead of encoding it
  bool strict = false;        // an input shorter than it declares fails
  std::vector<std::string> inputs;
  // The names of the --files-from list: taken as a folder listing is (what is not audio is
  // skipped, the run's own outputs are left out).
  std::vector<std::string> listed;
};

struct CliParseResult {
  CliOptions options;
  std::string error;  // not empty: a usage error, to be printed with the usage line
};

CliParseResult ParseCommandLine(const std::vector<std::string>& args);

// Appends the names of a --files-from list to inputs: one per line, or one per NUL-terminated
// entry with -0 (as find -print0 writes them, so names may hold line breaks). Names are taken
// byte for byte; empty entries are skipped.
void ReadInputList(std::istream& in, bool nulSeparated, std::vector<std::string>& inputs);
// Reads options.filesFrom into options.inputs; the reason when the list cannot be read.
std::string ReadInputListFile(CliOptions& options);

// Format tag for a --wav-format name (pcm, ima-adpcm, ...) or number; nullopt when unknown.
std::optional<int> WavTagFromName(const std::string& name);
// The --wav-format name of a tag; empty when it has none.
std::string WavTagShortName(int tag);

std::string UsageLine();
std::string HelpText();

// The values the settings dialogs offer; the command line takes the same.
bool IsMp3CbrBitrate(int kbps);
bool IsMp3VbrBitrate(int kbps);
