/*
 * Turns the argument list into a CliOptions or the text of the first error, and reads lists of
 * input names from a file or standard input. ParseCommandLine walks the arguments once, brings
 * short and long spellings to one form, and stores each value after checking it alone. Rules that
 * join several options wait until the walk is over, so the order of options does not matter to
 * them. Options not given stay empty, which lets later code tell them from a chosen value.
 * ReadInputListFile runs on the parsed options, since it needs filesFrom and nulSeparated.
 */
#include "cli/clioptions.h"

#include "cli/clinametemplate.h"
#include "foundation/mbstring.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>

#include "converter/encoding/loudnessgain.h"

namespace {

// The two sets differ, so a rate has to be checked against its own: 144 is only a variable rate,
// 192 only a constant one. HelpText repeats both lists by hand.
constexpr std::array kCbrRates{32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
constexpr std::array kVbrRates{8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};

// Pairs a command-line word with the number stored for it. Lookup searches these tables from word
// to number, WavTagShortName from number to word.
struct NamedValue {
  const char* name;
  int value;
};
// The numbers carry meaning beyond identity: those from kFirstNewType up take the newer format
// options, those below are refused them. The single-type constants below repeat numbers from this
// table and must change with it.
constexpr NamedValue kTypes[] = {{"wav", 0},  {"l3wav", 1}, {"mp3", 2},    {"wma", 3}, {"flac", 4},
                                 {"opus", 5}, {"aac", 6},   {"vorbis", 7}, {"alac", 8}};
// Written out by hand for the error messages, so a type added to kTypes has to be added here too.
constexpr const char* kTypeNames = "wav, l3wav, mp3, wma, flac, opus, aac, vorbis or alac";
// The first of the newer types, which take --channels, --rate and --bits.
constexpr int kFirstNewType = 4;
constexpr int kOpusType = 5;
constexpr int kFlacType = 4;
constexpr int kAlacType = 8;
constexpr NamedValue kModes[] = {
    {"mono", 0}, {"stereo", 1}, {"joint", 2}, {"midside", 3}, {"dual", 4}};
// PCM is singled out because it alone may be floating point ("32f") and have more than two
// channels.
constexpr int kWavTagPcm = 0x0001;
// The numbers are the format tags a WAV header stores. Each appears once, so the search by number
// in WavTagShortName has a single answer.
constexpr NamedValue kWavTags[] = {{"pcm", 0x0001},   {"ms-adpcm", 0x0002},  {"alaw", 0x0006},
                                   {"mulaw", 0x0007}, {"ima-adpcm", 0x0011}, {"gsm610", 0x0031},
                                   {"mp3", 0x0055}};

// Names are taken without regard to case: -t MP3 is -t mp3.
std::optional<int> Lookup(const NamedValue* begin, const NamedValue* end, const std::string& s) {
  for (auto* it = begin; it != end; ++it)
    if (EqualsNoCase(s, it->name)) return it->value;
  return std::nullopt;
}

// The whole text must be a number: from_chars skips no spaces and takes no plus sign, and the end
// check refuses "12k". "-1" passes, and a number too large for int comes back as an error instead
// of wrapping.
std::optional<int> ToInt(const std::string& s) {
  int v = 0;
  const char* first = s.data();
  const char* last = s.data() + s.size();
  if (s.empty()) return std::nullopt;
  auto [p, ec] = std::from_chars(first, last, v);
  if (ec != std::errc() || p != last) return std::nullopt;
  return v;
}

// A loudness target: a decimal number of LUFS from -70 to 0 ("-16", "-23.5").
std::optional<double> ToLufs(const std::string& s) {
  double v = 0;
  const char* last = s.data() + s.size();
  if (s.empty()) return std::nullopt;
  auto [p, ec] = std::from_chars(s.data(), last, v);
  // Written as a negated range so that NaN, which from_chars reads from "nan", is refused: it
  // fails both comparisons.
  if (ec != std::errc() || p != last || !(v >= -70 && v <= 0)) return std::nullopt;
  return v;
}

std::vector<std::string> Split(const std::string& s, char sep) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(s);
  while (std::getline(in, part, sep)) parts.push_back(part);
  // getline yields no part after a final separator, so the empty one is put back. "pcm:44100:16:"
  // then has four parts, and the error names the missing channel count instead of the whole value.
  if (!s.empty() && s.back() == sep) parts.emplace_back();
  return parts;
}

}  // namespace

bool IsMp3CbrBitrate(int kbps) {
  return std::find(kCbrRates.begin(), kCbrRates.end(), kbps) != kCbrRates.end();
}
bool IsMp3VbrBitrate(int kbps) {
  return std::find(kVbrRates.begin(), kVbrRates.end(), kbps) != kVbrRates.end();
}

// Tries a known name, then a decimal number, then hexadecimal: "mp3", "85" and "0x55" all give 85.
// The order is free of clashes because ToInt refuses "0x55" at the x.
std::optional<int> WavTagFromName(const std::string& name) {
  if (auto v = Lookup(std::begin(kWavTags), std::end(kWavTags), name)) return v;
  // A format tag is a 16-bit field, hence the upper limit; 0 is refused here and in the
  // hexadecimal form.
  if (auto v = ToInt(name); v && *v > 0 && *v <= 0xFFFF) return v;
  // 0x-prefixed hexadecimal tags, as format tags are usually written
  if (name.size() > 2 && (name.rfind("0x", 0) == 0 || name.rfind("0X", 0) == 0)) {
    char* end = nullptr;
    const long v = std::strtol(name.c_str() + 2, &end, 16);
    // Parsing must have reached the end of the text, so "0x55z" is refused. "0x10000" is one past
    // the limit and is refused as well.
    if (end && *end == '\0' && v > 0 && v <= 0xFFFF) return static_cast<int>(v);
  }
  return std::nullopt;
}

// Gives back the spelling of kWavTags, or an empty string for a tag that can only be given by
// number.
std::string WavTagShortName(int tag) {
  for (const auto& t : kWavTags)
    if (t.value == tag) return t.name;
  return {};
}

std::string UsageLine() {
  return "usage: wavro-cli [options] INPUT...   (wavro-cli --help)";
}

// A raw string, printed with the line breaks and spacing it has here. Ranges, defaults and rate
// lists are typed in by hand, so a limit changed in ParseCommandLine, such as the 0 to 12 of
// --flac-level, must be changed here as well.
std::string HelpText() {
  return R"(usage: wavro-cli [options] INPUT...

Converts audio and video files to WAV, Layer-3 WAV, MP3, WMA, FLAC, Opus, AAC, Ogg Vorbis or
ALAC with the engine of Wavro.
An INPUT is a file or a folder; a folder means every file directly inside it, in order of
their full paths without regard to case. Settings default to those stored by Wavro; the
command line never changes them.

Output
  -t, --type TYPE          wav | l3wav | mp3 | wma | flac | opus | aac | vorbis | alac
                           (default: the type last chosen in Wavro)
  -o, --output PATH        output file for one input, or output folder for many
  -r, --recursive          enter sub-folders; with -o FOLDER their structure is recreated there
  -n, --no-overwrite       skip an input whose output file exists (default: replace it)
  -j, --jobs N             convert N files at once (default: the number of cores)
      --files-from FILE    also convert the files named in FILE, one per line ("-": standard
                           input)
  -0, --null               names in the --files-from list end with NUL (find -print0)
      --no-tags            do not carry over the tags and the front cover (every field the
                           input has; the loudness gains only at a volume of 100)
      --name TEMPLATE      name the outputs from the tags, below the output folder (or the
                           input's): '{albumartist}/{album}/{disc}-{track:02} {title}';
                           {tag|fallback} when a tag is missing
      --copy-other         copy the files of a folder that are not audio (covers, booklets,
                           .cue, .log) into the output folder
      --keep-same          copy an input that is already of the output type (no volume or
                           format change) instead of encoding it again
      --strict             an input whose audio is under 90 % of the length it declares fails
                           (otherwise it is converted, marked short)
      --dry-run            print what would be converted, skipped, not audio or colliding,
                           and write nothing
      --report FILE        write one JSON object per input to FILE (JSON Lines), as results come

MP3 and Layer-3 WAV
      --mp3-mode MODE      mono | stereo | joint | midside | dual
      --mp3-bitrate KBPS   constant bit rate: 32 40 48 56 64 80 96 112 128 160 192 224 256 320
      --mp3-vbr QUALITY    variable bit rate with quality 0 (best) to 9, over the format's
                           whole bit-rate range
      --mp3-vbr-bitrate KBPS  the lowest variable bit rate, to 160 kbit/s as Wavro's settings
                           give it: 8 16 24 32 40 48 56 64 80 96 112 128 144 160

WMA
      --wma v4:INDEX       version 4 system profile (1-based index)
      --wma v7:INDEX       version 7 system profile (1-based index)
      --wma prx:FILE       profile file
      --wma-two-pass       two passes (profile files that demand it)

FLAC, Opus, AAC (.m4a), Ogg Vorbis (.ogg) and ALAC (.m4a)
  These keep the input's own sample rate, channel layout (up to 7.1) and bit depth unless told
  otherwise; a reduced bit depth is dithered (TPDF). Opus is always 48000 Hz.
      --flac-level N       FLAC compression level 0 (fastest) to 12 (default 5)
      --opus-bitrate KBPS  Opus bit rate, 6 to 512 (default 128)
      --opus-vbr on|off    Opus variable bit rate (default on)
      --aac-bitrate KBPS   AAC bit rate, 8 to 512 (default 192)
      --vorbis-quality Q   Vorbis quality -1 to 10 (default 5)
      --channels N         1 to 8 channels (more mix down, fewer spread as FFmpeg mixes them)
      --rate HZ            sample rate 1000 to 768000
      --bits 16|24|32      bit depth of FLAC and ALAC, which hold 16 or 24

WAV
      --wav-format TAG:RATE:BITS:CHANNELS
                           target format; TAG is pcm, ima-adpcm, ms-adpcm, alaw, mulaw,
                           gsm610, mp3 or a format tag number (default: the decoded PCM);
                           PCM takes any rate from 1000 to 192000 Hz, 8, 16, 24 or 32 bits
                           or 32f (32-bit floating point) and 1 to 8 channels: past 16 bits
                           or two channels in the extensible record, from the source's own
                           samples (pcm:96000:24:2, pcm:48000:32f:6)
      --list-formats       the formats the codecs offer, and exit

Loudness (EBU R128, measured on the audio as it is converted)
      --replaygain track|album
                           write ReplayGain 2.0 tags (reference -18 LUFS): track gain and peak,
                           and with album the album's too (Opus: R128_TRACK_GAIN, R128_ALBUM_GAIN)
      --album-by folder|tag  an album is the files of one folder (default), or of one album
                           and album artist tag
      --normalize [LUFS]   scale each file to this integrated loudness (default -16), its true
                           peak kept under -1 dBTP; in place of the volume; measures each input
                           before converting it
      --normalize-album    one gain per album, keeping its tracks' levels relative to each other

General
      --volume PERCENT     output volume, 100 leaves the samples unchanged
  -h, --help               this text
      --version            the program's version
  --                       every argument after it is an input, even one starting with -

Failures print the input, "Error No.NNNN" and the message to standard error, followed by
lines "wavro-cli: detail: ..." with the reason the libraries gave; the other files still
convert. Exit status: 0 all converted, 1 any failed, 2 wrong usage; 129, 130 and 143 when
SIGHUP, SIGINT or SIGTERM ended the run (finished outputs are kept).

Example:
  wavro-cli -t mp3 --mp3-bitrate 192 -o ~/Music/mp3 -r ~/Music/flac
)";
}

// Stops at the first error, leaving the options filled only up to there, so the error has to be
// looked at before the options. An option given twice keeps its last value. --help and --version
// only set a field and the walk goes on, so a wrong option after them is still an error.
CliParseResult ParseCommandLine(const std::vector<std::string>& args) {
  CliParseResult r;
  CliOptions& o = r.options;
  // Fills in the error and returns a copy of the result, so that each check can leave the parser
  // in one statement.
  auto fail = [&r](std::string message) {
    r.error = std::move(message);
    return r;
  };

  bool onlyInputs = false;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string arg = args[i];
    // A lone "-" counts as an input, not as an option, and so does an empty argument. Both tests
    // come before any look at the second character.
    if (onlyInputs || arg.empty() || arg[0] != '-' || arg == "-") {
      o.inputs.push_back(arg);
      continue;
    }
    if (arg == "--") {
      onlyInputs = true;
      continue;
    }
    std::string value;
    bool hasInlineValue = false;
    if (arg.rfind("--", 0) == 0) {
      if (auto eq = arg.find('='); eq != std::string::npos) {
        // Split at the first "=", so a value may hold more of them: "--name=a={title}" keeps
        // "a={title}". The value is taken before arg is cut, since the cut throws it away.
        value = arg.substr(eq + 1);
        arg = arg.substr(0, eq);
        hasInlineValue = true;
      }
    } else if (arg.size() > 2) {
      // -j4 and -tmp3; -rn is two flags; -rj4 and -rj 4 two flags and a value
      size_t k = 1;
      // Flags are set on the way; the walk stops at the first letter that takes a value, because
      // the rest of the argument belongs to it. In "-rj4" it sets recursive, stops at j with k = 2
      // and leaves "4".
      for (; k < arg.size(); ++k) {
        const char f = arg[k];
        if (f == 't' || f == 'o' || f == 'j') break;
        if (f == 'r')
          o.recursive = true;
        else if (f == 'n')
          o.noOverwrite = true;
        else if (f == 'h')
          o.help = true;
        else
          return fail("unknown option -" + std::string(1, f));
      }
      // Every letter was a flag and has been handled, so nothing is left for the chain below.
      if (k == arg.size()) continue;
      value = arg.substr(k + 1);
      // With nothing after the letter, as in "-rj 4", the value is still to come and needValue
      // takes the next argument.
      hasInlineValue = !value.empty();
      // Reduced to the plain "-j" form, so that the chain below needs one comparison for the
      // separate and the joined spelling.
      arg = "-" + std::string(1, arg[k]);
    }
    // Takes the next argument without looking at it and moves i past it, so that it is not read
    // again as an option or input. This is what lets "--vorbis-quality -1" work; it also means
    // that "-o -r" names an output called "-r". Call it once per option.
    auto needValue = [&]() -> bool {
      if (hasInlineValue) return true;
      if (i + 1 >= args.size()) return false;
      value = args[++i];
      return true;
    };
    // Reads value, so needValue must have succeeded first. Text that is no number and a number
    // outside lo to hi (both ends allowed) give the same empty result.
    auto intValue = [&](const char* what, int lo, int hi) -> std::optional<int> {
      auto v = ToInt(value);
      if (!v || *v < lo || *v > hi) return std::nullopt;
      (void)what;
      return v;
    };

    // An option without a value has to be listed here as well as in the chain below; left out, it
    // would silently ignore a value attached with "=".
    const bool isFlag = arg == "-h" || arg == "--help" || arg == "--version" ||
                        arg == "--list-formats" || arg == "-r" || arg == "--recursive" ||
                        arg == "-n" || arg == "--no-overwrite" || arg == "--wma-two-pass" ||
                        arg == "-0" || arg == "--null" || arg == "--no-tags" ||
                        arg == "--dry-run" || arg == "--copy-other" || arg == "--keep-same" ||
                        arg == "--strict" || arg == "--normalize-album";
    // --no-overwrite=no must not turn it on
    if (isFlag && hasInlineValue) return fail(arg + " takes no value");

    if (arg == "-h" || arg == "--help") {
      o.help = true;
    } else if (arg == "--version") {
      o.version = true;
    } else if (arg == "--list-formats") {
      o.listFormats = true;
    } else if (arg == "-r" || arg == "--recursive") {
      o.recursive = true;
    } else if (arg == "-n" || arg == "--no-overwrite") {
      o.noOverwrite = true;
    } else if (arg == "--wma-two-pass") {
      o.wmaTwoPass = true;
    } else if (arg == "-0" || arg == "--null") {
      o.nulSeparated = true;
    } else if (arg == "--files-from") {
      // The empty value is refused because an empty filesFrom means that no list was given, which
      // the checks after the loop rely on.
      if (!needValue() || value.empty())
        return fail("--files-from needs a file (- for standard input)");
      o.filesFrom = value;
    } else if (arg == "--no-tags") {
      o.noTags = true;
    } else if (arg == "--dry-run") {
      o.dryRun = true;
    } else if (arg == "--copy-other") {
      o.copyOther = true;
    } else if (arg == "--keep-same") {
      o.keepSame = true;
    } else if (arg == "--strict") {
      o.strict = true;
    } else if (arg == "--report") {
      if (!needValue() || value.empty()) return fail("--report needs a file");
      o.report = value;
    } else if (arg == "--name") {
      if (!needValue() || value.empty()) return fail("--name needs a template");
      // Checked before it is stored, since CliNameTemplate::Render expects a sound pattern: it
      // looks for the closing brace without testing that there is one and drops the slot's error
      // text.
      if (const std::string e = CliNameTemplate::Check(value); !e.empty()) return fail(e);
      o.nameTemplate = value;
    } else if (arg == "-t" || arg == "--type") {
      if (!needValue()) return fail(std::string("--type needs a value: ") + kTypeNames);
      // Lookup's empty result doubles as the error test, so an unknown name never gets past the
      // next line.
      o.type = Lookup(std::begin(kTypes), std::end(kTypes), value);
      if (!o.type) return fail("unknown output type '" + value + "' (" + kTypeNames + ")");
    } else if (arg == "-o" || arg == "--output") {
      if (!needValue() || value.empty()) return fail("--output needs a path");
      o.output = value;
    } else if (arg == "-j" || arg == "--jobs") {
      if (!needValue()) return fail("--jobs needs a number");
      auto v = intValue("jobs", 1, 256);
      if (!v) return fail("--jobs takes a number from 1 to 256, not '" + value + "'");
      o.jobs = *v;
    } else if (arg == "--mp3-mode") {
      if (!needValue()) return fail("--mp3-mode needs a value");
      o.mp3Mode = Lookup(std::begin(kModes), std::end(kModes), value);
      if (!o.mp3Mode)
        return fail("unknown MP3 mode '" + value + "' (mono, stereo, joint, midside or dual)");
    } else if (arg == "--mp3-bitrate") {
      if (!needValue()) return fail("--mp3-bitrate needs a value");
      auto v = ToInt(value);
      // The rate must be in the table exactly; it is not rounded to a neighbour, so 100 is an
      // error and not 96 or 112.
      if (!v || !IsMp3CbrBitrate(*v))
        return fail("MP3 constant bit rate " + value + " kbit/s is not available");
      o.mp3Bitrate = v;
    } else if (arg == "--mp3-vbr") {
      if (!needValue()) return fail("--mp3-vbr needs a quality from 0 to 9");
      auto v = intValue("quality", 0, 9);
      if (!v) return fail("MP3 VBR quality '" + value + "' is not from 0 to 9");
      o.mp3VbrQuality = v;
    } else if (arg == "--mp3-vbr-bitrate") {
      if (!needValue()) return fail("--mp3-vbr-bitrate needs a value");
      auto v = ToInt(value);
      if (!v || !IsMp3VbrBitrate(*v))
        return fail("MP3 variable bit rate " + value + " kbit/s is not available");
      o.mp3VbrBitrate = v;
    } else if (arg == "--wma") {
      if (!needValue()) return fail("--wma needs v4:INDEX, v7:INDEX or prx:FILE");
      const auto colon = value.find(':');
      const std::string kind = value.substr(0, colon);
      // The missing colon needs its own case: npos + 1 wraps to 0, and the whole value would be
      // taken as the rest. So "v4" alone has an empty rest and fails as an index, while "prx:a:b"
      // keeps "a:b" as the file.
      const std::string rest = colon == std::string::npos ? "" : value.substr(colon + 1);
      if (kind == "prx") {
        if (rest.empty()) return fail("--wma prx: needs a profile file");
        // wmaSelect is 0 for a version 4 profile, 1 for version 7 and 2 for a profile file; the
        // two-pass check after the loop tests for the 2.
        o.wmaSelect = 2;
        o.wmaPrx = rest;
      } else if (kind == "v4" || kind == "v7") {
        auto v = ToInt(rest);
        // Only the lower end is checked here, as the number of profiles is not known to the
        // parser.
        if (!v || *v < 1) return fail("WMA profile index '" + rest + "' is not a number from 1");
        o.wmaSelect = kind == "v4" ? 0 : 1;
        o.wmaIndex = v;
      } else {
        return fail("--wma takes v4:INDEX, v7:INDEX or prx:FILE, not '" + value + "'");
      }
    } else if (arg == "--wav-format") {
      if (!needValue()) return fail("--wav-format needs TAG:RATE:BITS:CHANNELS");
      // For "pcm:48000:32f:6" this gives tag 1, rate 48000, 32 bits as floating point and 6
      // channels. Exactly four parts are required, so no field has a default.
      const auto parts = Split(value, ':');
      if (parts.size() != 4)
        return fail("--wav-format takes TAG:RATE:BITS:CHANNELS, not '" + value + "'");
      WavFormatSpec spec;
      auto tag = WavTagFromName(parts[0]);
      if (!tag) return fail("unknown WAV format tag '" + parts[0] + "'");
      auto rate = ToInt(parts[1]);
      // "32f": 32-bit floating point, which only PCM has.
      const bool isFloat = parts[2] == "32f" && *tag == kWavTagPcm;
      // "32f" with another tag is not treated as floating point and goes to ToInt, which refuses
      // the trailing f, so the bit-depth error reports it.
      auto bits = isFloat ? std::optional<int>(32) : ToInt(parts[2]);
      auto channels = ToInt(parts[3]);
      // These are outer bounds for the numbers alone. Whether a format with this tag, rate, width
      // and channel count exists is for FindWavTarget to answer.
      if (!rate || *rate < 1000 || *rate > 384000)
        return fail("WAV sample rate '" + parts[1] + "' is not available");
      // Zero is allowed because compressed formats such as mp3 and gsm610 have no fixed sample
      // width and carry 0 in this field.
      if (!bits || *bits < 0 || *bits > 32)
        return fail("WAV bits per sample '" + parts[2] + "' is not available");
      const int maxChannels = *tag == kWavTagPcm ? 8 : 2;
      if (!channels || *channels < 1 || *channels > maxChannels)
        return fail("WAV channel count '" + parts[3] + "' is not available (1 or 2, PCM 1 to 8)");
      spec.isFloat = isFloat;
      spec.tag = *tag;
      spec.rate = *rate;
      spec.bits = *bits;
      spec.channels = *channels;
      // Stored only once the four parts have passed, so wavFormat is either empty or complete.
      o.wavFormat = spec;
    } else if (arg == "--flac-level") {
      if (!needValue()) return fail("--flac-level needs a level from 0 to 12");
      // The checked result goes straight into the optional and is then tested; the options below
      // with a numeric range follow the same pattern. An empty field after a successful parse
      // therefore means the option was not given.
      o.formats.flacLevel = intValue("level", 0, 12);
      if (!o.formats.flacLevel) return fail("FLAC level '" + value + "' is not from 0 to 12");
    } else if (arg == "--opus-bitrate") {
      if (!needValue()) return fail("--opus-bitrate needs kbit/s");
      o.formats.opusKbps = intValue("bitrate", 6, 512);
      if (!o.formats.opusKbps)
        return fail("Opus bit rate '" + value + "' is not from 6 to 512 kbit/s");
    } else if (arg == "--opus-vbr") {
      if (!needValue()) return fail("--opus-vbr needs on or off");
      // Compared as written, so "ON" is refused, unlike the type and mode names, which Lookup
      // matches without regard to case.
      if (value == "on" || value == "off")
        o.formats.opusVbr = value == "on";
      else
        return fail("--opus-vbr takes on or off, not '" + value + "'");
    } else if (arg == "--aac-bitrate") {
      if (!needValue()) return fail("--aac-bitrate needs kbit/s");
      o.formats.aacKbps = intValue("bitrate", 8, 512);
      if (!o.formats.aacKbps)
        return fail("AAC bit rate '" + value + "' is not from 8 to 512 kbit/s");
    } else if (arg == "--vorbis-quality") {
      if (!needValue()) return fail("--vorbis-quality needs a quality from -1 to 10");
      o.formats.vorbisQuality = intValue("quality", -1, 10);
      if (!o.formats.vorbisQuality)
        return fail("Vorbis quality '" + value + "' is not from -1 to 10");
    } else if (arg == "--channels") {
      if (!needValue()) return fail("--channels needs a count from 1 to 8");
      o.formats.channels = intValue("channels", 1, 8);
      if (!o.formats.channels) return fail("channel count '" + value + "' is not from 1 to 8");
    } else if (arg == "--rate") {
      if (!needValue()) return fail("--rate needs a sample rate in Hz");
      o.formats.rate = intValue("rate", 1000, 768000);
      if (!o.formats.rate) return fail("sample rate '" + value + "' is not from 1000 to 768000 Hz");
    } else if (arg == "--bits") {
      if (!needValue()) return fail("--bits needs 16, 24 or 32");
      // 32 is let through at this point even though FLAC and ALAC cannot hold it: the type may be
      // named later on the line, so that rule waits until after the loop.
      o.formats.bits = ToInt(value);
      if (!o.formats.bits ||
          (*o.formats.bits != 16 && *o.formats.bits != 24 && *o.formats.bits != 32))
        return fail("--bits takes 16, 24 or 32, not '" + value + "'");
    } else if (arg == "--volume") {
      if (!needValue()) return fail("--volume needs a percentage");
      auto v = intValue("volume", 0, 100000);
      if (!v) return fail("volume '" + value + "' is not a percentage from 0");
      o.volume = v;
    } else if (arg == "--replaygain") {
      if (!needValue()) return fail("--replaygain needs track or album");
      if (value == "track")
        o.replayGain = GainScope::Track;
      else if (value == "album")
        o.replayGain = GainScope::Album;
      else
        return fail("--replaygain takes track or album, not '" + value + "'");
    } else if (arg == "--album-by") {
      // needValue runs first and fills value, which the comparisons then read; a missing value and
      // a wrong one share the message.
      if (!needValue() || (value != "folder" && value != "tag"))
        return fail("--album-by takes folder or tag");
      o.albumByTag = value == "tag";
    } else if (arg == "--normalize") {
      // The target is optional: a bare --normalize, or one followed by an input, means -16.
      if (hasInlineValue) {
        // A value attached with "=" can only be meant as the target, so a bad one is an error here
        // and does not fall back to the default.
        o.normalize = ToLufs(value);
        if (!o.normalize) return fail("--normalize takes LUFS from -70 to 0, not '" + value + "'");
      } else if (i + 1 < args.size() && ToLufs(args[i + 1])) {
        // The next argument is consumed only if it reads as a target: "--normalize -23 a.flac"
        // takes the -23, "--normalize a.flac" leaves the file alone. A number out of range is left
        // too, so in "--normalize 5" the 5 becomes an input. An input whose own name reads as a
        // target needs the "=" form before it.
        o.normalize = ToLufs(args[++i]);
      } else {
        o.normalize = kDefaultNormalizeLufs;
      }
    } else if (arg == "--normalize-album") {
      o.normalizeAlbum = true;
    } else {
      return fail("unknown option " + arg);
    }
  }
  // Done after the loop so that an explicit target wins in either order: "--normalize-album
  // --normalize=-20" keeps -20.
  if (o.normalizeAlbum && !o.normalize) o.normalize = kDefaultNormalizeLufs;
  // Tests whether --volume was given, not its value, so even --volume 100 is refused beside
  // --normalize.
  if (o.normalize && o.volume)
    return fail("--normalize sets the gain of each file: it cannot be combined with --volume");

  // Help, version and the format list need no input. A --files-from list counts as input by its
  // name alone, since it has not been read yet and may turn out empty.
  if (!o.help && !o.version && !o.listFormats && o.inputs.empty() && o.filesFrom.empty())
    return fail("no input given");
  if (o.nulSeparated && o.filesFrom.empty()) return fail("-0 applies to a --files-from list");
  // Without --wma on the line the check passes, because the profile kind may then come from the
  // stored settings.
  if (o.wmaTwoPass && o.wmaSelect && *o.wmaSelect != 2)
    return fail("--wma-two-pass applies to profile files (--wma prx:FILE) only");
  // What the named type cannot take; a type from the stored settings is checked by its encoder.
  const CliFormatOptions& f = o.formats;
  // "-t mp3 --rate 44100" fails here, as mp3 is type 2 and the newer types start at 4. The same
  // --rate without -t passes, whatever type is stored.
  if (o.type && *o.type < kFirstNewType && (f.channels || f.rate || f.bits))
    return fail(
        "--channels, --rate and --bits apply to flac, opus, aac, vorbis and alac "
        "(WAV takes --wav-format)");
  // An explicit 48000 is accepted, since it asks for what Opus does anyway.
  if (o.type && *o.type == kOpusType && f.rate && *f.rate != 48000)
    return fail("Opus is always encoded at 48000 Hz");
  // Types below kFirstNewType have already been refused above, so this sorts only the newer ones:
  // opus with any --bits fails on the type, flac with 32 on the width.
  if (o.type && *o.type >= kFirstNewType && f.bits) {
    if (*o.type != kFlacType && *o.type != kAlacType)
      return fail("--bits applies to the lossless types flac and alac");
    if (*f.bits == 32) return fail("FLAC and ALAC hold 16 or 24 bits");
  }
  return r;
}

// Appends to what inputs already holds, keeping the list's order and its duplicates. A last name
// without a terminator is still read.
void ReadInputList(std::istream& in, bool nulSeparated, std::vector<std::string>& inputs) {
  std::string name;
  // With NUL as the separator a line break is an ordinary character, so file names that contain
  // one come through whole.
  while (std::getline(in, name, nulSeparated ? '\0' : '\n')) {
    // A list written on Windows ends its lines in CR LF; NUL-separated names are kept as they are.
    if (!nulSeparated && !name.empty() && name.back() == '\r') name.pop_back();
    // Blank lines, and those left empty once the CR is gone, are skipped, so they never become an
    // input with an empty name.
    if (!name.empty()) inputs.push_back(name);
  }
}

// Returns an empty string on success, else the reason. The names go to options.listed, apart from
// the inputs given on the command line.
std::string ReadInputListFile(CliOptions& options) {
  if (options.filesFrom == "-") {
    ReadInputList(std::cin, options.nulSeparated, options.listed);
    // bad() and not fail(), because getline sets the fail state on reaching the end of any list;
    // only a real read error sets bad.
    return std::cin.bad() ? "standard input could not be read" : "";
  }
  std::ifstream in(options.filesFrom, std::ios::binary);
  if (!in) return options.filesFrom + ": " + std::strerror(errno);
  ReadInputList(in, options.nulSeparated, options.listed);
  // The names read before the error stay in options.listed, so the caller must look at the
  // returned text before using them.
  if (in.bad()) return options.filesFrom + ": " + std::strerror(errno);
  return "";
}
