/*
 * Checks the command line parser by handing it whole argument lists and reading back the options
 * or the error. An empty error means success, so most tests assert that before they look at the
 * options. Refusals are mostly tables that pair arguments with a fragment the message must
 * contain, which leaves the wording free as long as the offending value or option is named. Lists
 * of input files are read from string streams, so no test here needs a file.
 */
#include "cli/clioptions.h"

#include <sstream>
#include <tuple>

#include <gtest/gtest.h>

namespace {

// The list starts with the first real argument; there is no program name in front.
CliParseResult Parse(std::vector<std::string> args) {
  return ParseCommandLine(args);
}

TEST(CliOptions, ReadsEveryOption) {
  // Covers the ways to give a value: as the next argument, after an equals sign, or joined to a
  // short option as in -j4. In -rn two switches share one dash.
  const auto r =
      Parse({"-t", "mp3", "-o", "out", "--mp3-mode", "joint", "--mp3-bitrate", "192", "--mp3-vbr",
             "3", "--mp3-vbr-bitrate=144", "--volume", "150", "-rn", "-j4", "in1", "in2"});
  ASSERT_EQ(r.error, "");
  const CliOptions& o = r.options;
  // Types and MP3 modes are numbered separately; mp3 and joint both happen to be 2.
  EXPECT_EQ(o.type, 2);
  EXPECT_EQ(o.output, "out");
  EXPECT_EQ(o.mp3Mode, 2);
  EXPECT_EQ(o.mp3Bitrate, 192);
  EXPECT_EQ(o.mp3VbrQuality, 3);
  EXPECT_EQ(o.mp3VbrBitrate, 144);
  EXPECT_EQ(o.volume, 150);
  EXPECT_TRUE(o.recursive);
  EXPECT_TRUE(o.noOverwrite);
  EXPECT_EQ(o.jobs, 4);
  EXPECT_EQ(o.inputs, (std::vector<std::string>{"in1", "in2"}));

  // switches run together with an option that takes a value, inline or next
  for (const auto& args : {std::vector<std::string>{"-rj3", "x"}, {"-rj", "3", "x"}}) {
    const auto c = Parse(args);
    ASSERT_EQ(c.error, "") << args[0];
    EXPECT_TRUE(c.options.recursive);
    EXPECT_EQ(c.options.jobs, 3);
    EXPECT_EQ(c.options.inputs, std::vector<std::string>{"x"});
  }
}

TEST(CliOptions, WmaAndWavTargets) {
  // The part before the colon decides wmaSelect, and the rest is an index or, after prx, a path.
  // So v4:11 gives 0 and 11.
  auto r = Parse({"--wma", "v4:11", "x"});
  ASSERT_EQ(r.error, "");
  EXPECT_EQ(r.options.wmaSelect, 0);
  EXPECT_EQ(r.options.wmaIndex, 11);

  r = Parse({"--wma", "prx:/p/a.prx", "--wma-two-pass", "x"});
  ASSERT_EQ(r.error, "");
  EXPECT_EQ(r.options.wmaSelect, 2);
  EXPECT_EQ(r.options.wmaPrx, "/p/a.prx");
  EXPECT_TRUE(r.options.wmaTwoPass);

  // The fields are codec, rate, bits and channels, in that order.
  r = Parse({"--wav-format", "ima-adpcm:22050:4:1", "x"});
  ASSERT_EQ(r.error, "");
  // The lines below reach through wavFormat, so an unset one has to end the test here.
  ASSERT_TRUE(r.options.wavFormat);
  EXPECT_EQ(r.options.wavFormat->tag, 0x11);
  EXPECT_EQ(r.options.wavFormat->rate, 22050);
  EXPECT_EQ(r.options.wavFormat->bits, 4);
  EXPECT_EQ(r.options.wavFormat->channels, 1);

  // A format tag may also be given as a number, and 0 bits is accepted with it.
  r = Parse({"--wav-format", "0x31:8000:0:1", "x"});
  ASSERT_EQ(r.error, "");
  EXPECT_EQ(r.options.wavFormat->tag, 0x31);

  // PCM past 16 bits and two channels; 32f is floating point.
  for (const auto& [value, bits, isFloat, channels] :
       {std::tuple{"pcm:96000:24:2", 24, false, 2}, std::tuple{"pcm:48000:32f:6", 32, true, 6},
        std::tuple{"pcm:48000:32:8", 32, false, 8}}) {
    r = Parse({"--wav-format", value, "x"});
    ASSERT_EQ(r.error, "") << value;
    EXPECT_EQ(r.options.wavFormat->bits, bits) << value;
    // 32 and 32f both give 32 bits; only this flag tells them apart.
    EXPECT_EQ(r.options.wavFormat->isFloat, isFloat) << value;
    EXPECT_EQ(r.options.wavFormat->channels, channels) << value;
  }
}

TEST(CliOptions, UsageErrorsNameTheValue) {
  // The fragment is the bad value where there is one, otherwise the option. A lone -o is reported
  // under its long name, and two passes with a v7 target must point to prx.
  const struct {
    std::vector<std::string> args;
    const char* mentions;
  } cases[] = {
      {{}, "no input"},
      {{"-t", "ogg", "x"}, "ogg"},
      {{"--mp3-bitrate", "33", "x"}, "33"},
      {{"--mp3-vbr-bitrate", "320", "x"}, "320"},
      {{"--mp3-vbr", "10", "x"}, "10"},
      {{"--mp3-mode", "surround", "x"}, "surround"},
      {{"--wma", "v9:3", "x"}, "v9:3"},
      {{"--wma", "v7:zero", "x"}, "zero"},
      {{"--wav-format", "opus:48000:16:2", "x"}, "opus"},
      {{"--wav-format", "pcm:44100:16:9", "x"}, "9"},
      {{"--wav-format", "ima-adpcm:44100:4:6", "x"}, "6"},
      {{"--wav-format", "ima-adpcm:44100:32f:2", "x"}, "32f"},
      {{"--wav-format", "pcm:44100", "x"}, "pcm:44100"},
      {{"--volume", "-1", "x"}, "-1"},
      {{"-j", "0", "x"}, "0"},
      {{"--wma", "v7:24", "--wma-two-pass", "x"}, "prx"},
      {{"--frobnicate", "x"}, "--frobnicate"},
      {{"-o"}, "--output"},
      {{"--no-overwrite=no", "x"}, "--no-overwrite"},
  };
  for (const auto& c : cases) {
    const auto r = ParseCommandLine(c.args);
    EXPECT_NE(r.error.find(c.mentions), std::string::npos)
        << "error '" << r.error << "' should name " << c.mentions;
  }
}

TEST(CliOptions, NewerTypesAndTheirSettings) {
  // The -1 after --vorbis-quality must be read as its value although it starts with a dash.
  // Settings of other types are accepted and kept even though the type is flac.
  const auto r = Parse({"-t", "flac", "--flac-level", "8", "--opus-bitrate", "96", "--opus-vbr",
                        "off", "--aac-bitrate=256", "--vorbis-quality", "-1", "--channels", "2",
                        "--rate", "48000", "--bits", "16", "x"});
  ASSERT_EQ(r.error, "");
  const CliFormatOptions& f = r.options.formats;
  EXPECT_EQ(r.options.type, 4);
  EXPECT_EQ(f.flacLevel, 8);
  EXPECT_EQ(f.opusKbps, 96);
  EXPECT_EQ(f.opusVbr, false);
  EXPECT_EQ(f.aacKbps, 256);
  EXPECT_EQ(f.vorbisQuality, -1);
  EXPECT_EQ(f.channels, 2);
  EXPECT_EQ(f.rate, 48000);
  EXPECT_EQ(f.bits, 16);
  // The names stand in the order of their type numbers, from flac at 4 to alac at 8, so a name put
  // in the wrong place fails this loop.
  int value = 4;
  for (const char* name : {"flac", "opus", "aac", "vorbis", "alac"}) {
    EXPECT_EQ(Parse({"-t", name, "x"}).options.type, value++) << name;
  }

  // The first eight are refused for the value itself. The last four also name a type that does not
  // take the setting as given, and the message must say what applies instead.
  const struct {
    std::vector<std::string> args;
    const char* mentions;
  } refused[] = {
      {{"--flac-level", "13", "x"}, "13"},
      {{"--opus-bitrate", "5", "x"}, "5"},
      {{"--opus-vbr", "yes", "x"}, "yes"},
      {{"--aac-bitrate", "600", "x"}, "600"},
      {{"--vorbis-quality", "11", "x"}, "11"},
      {{"--channels", "9", "x"}, "9"},
      {{"--rate", "999", "x"}, "999"},
      {{"--bits", "20", "x"}, "20"},
      {{"-t", "mp3", "--channels", "1", "x"}, "--wav-format"},
      {{"-t", "opus", "--rate", "44100", "x"}, "48000"},
      {{"-t", "aac", "--bits", "24", "x"}, "lossless"},
      {{"-t", "alac", "--bits", "32", "x"}, "16 or 24"},
  };
  for (const auto& c : refused) {
    const auto e = ParseCommandLine(c.args);
    EXPECT_NE(e.error.find(c.mentions), std::string::npos)
        << "error '" << e.error << "' should name " << c.mentions;
  }
}

// Without --help an empty input list is an error. After the double dash, a name with a leading
// dash is an input and not an option.
TEST(CliOptions, HelpNeedsNoInputAndDashDashEndsOptions) {
  auto r = Parse({"--help"});
  EXPECT_EQ(r.error, "");
  EXPECT_TRUE(r.options.help);
  r = Parse({"--", "-odd-name.wav"});
  ASSERT_EQ(r.error, "");
  EXPECT_EQ(r.options.inputs, (std::vector<std::string>{"-odd-name.wav"}));
}

}  // namespace

// The list starts with one name already in it, which shows that ReadInputList appends and keeps
// what was given before.
TEST(CliOptions, InputListsByLineOrByNul) {
  struct Case {
    std::string text;
    bool nul;
    std::vector<std::string> names;
  };
  // The text with NULs needs its length, or the string would end at the first one: 13 + 1, 9 + 1,
  // an empty name's 1, and 7 + 1 make 33. Empty entries are dropped in both forms, while a
  // carriage return is dropped only at the end of a line.
  const Case cases[] = {
      {"a.wav\nmy song.flac\n\nlast.mp3", false, {"a.wav", "my song.flac", "last.mp3"}},
      // NUL-terminated names keep spaces, line breaks and carriage returns as they are.
      {std::string("two\nlines.wav\0 lead.wav\0\0cr\r.wav\0", 33),
       true,
       {"two\nlines.wav", " lead.wav", "cr\r.wav"}},
      {"", false, {}},
      // a list written on Windows: its lines end in CR LF
      {"a.wav\r\nmy song.flac\r\n\r\n", false, {"a.wav", "my song.flac"}},
  };
  for (const Case& c : cases) {
    std::istringstream in(c.text);
    std::vector<std::string> names{"given.wav"};
    ReadInputList(in, c.nul, names);
    std::vector<std::string> expected{"given.wav"};
    expected.insert(expected.end(), c.names.begin(), c.names.end());
    EXPECT_EQ(names, expected);
  }

  // The lone dash is the option's value here, not an input. A list to read stands in for inputs,
  // so having none is no error, but -0 without a list is refused.
  auto r = Parse({"--files-from", "-", "-0"});
  ASSERT_EQ(r.error, "");
  EXPECT_EQ(r.options.filesFrom, "-");
  EXPECT_TRUE(r.options.nulSeparated);
  EXPECT_TRUE(r.options.inputs.empty());
  EXPECT_NE(Parse({"-0", "a.wav"}).error, "");
  EXPECT_NE(Parse({"--files-from"}).error, "");
}

namespace {

TEST(CliOptions, LoudnessOptions) {
  struct Case {
    std::vector<std::string> args;
    GainScope replayGain;
    // Empty when no normalizing was asked for, which differs from a target of 0.
    std::optional<double> normalize;
    bool album;
    std::vector<std::string> inputs;
  };
  // A number is taken as the target even with a leading minus, so -23.5 is not mistaken for an
  // option. The album form alone brings the default of -16, but after --normalize -20 it keeps -20
  // and only sets the album flag.
  const std::vector<Case> cases = {
      {{"--replaygain", "album", "a"}, GainScope::Album, std::nullopt, false, {"a"}},
      {{"--replaygain=track", "a"}, GainScope::Track, std::nullopt, false, {"a"}},
      // the target is optional: a number after it is the target, anything else an input
      {{"--normalize", "a.flac"}, GainScope::None, -16.0, false, {"a.flac"}},
      {{"--normalize", "-23.5", "a"}, GainScope::None, -23.5, false, {"a"}},
      {{"--normalize=-14", "a"}, GainScope::None, -14.0, false, {"a"}},
      {{"a", "--normalize"}, GainScope::None, -16.0, false, {"a"}},
      {{"--normalize-album", "a"}, GainScope::None, -16.0, true, {"a"}},
      {{"--normalize", "-20", "--normalize-album", "--album-by", "tag", "a"},
       GainScope::None,
       -20.0,
       true,
       {"a"}},
  };
  for (const Case& c : cases) {
    const auto r = Parse(c.args);
    ASSERT_EQ(r.error, "") << c.args[0];
    EXPECT_EQ(r.options.replayGain, c.replayGain) << c.args[0];
    EXPECT_EQ(r.options.normalize, c.normalize) << c.args[0];
    EXPECT_EQ(r.options.normalizeAlbum, c.album) << c.args[0];
    EXPECT_EQ(r.options.inputs, c.inputs) << c.args[0];
  }
  EXPECT_TRUE(Parse({"--album-by", "tag", "a"}).options.albumByTag);

  // In the case with --volume, the word after --normalize is no number, so the default target
  // applies and the pair of options is what gets refused. Every list needs at least two entries,
  // since the failure text reads bad[1].
  for (const auto& bad : {std::vector<std::string>{"--replaygain", "loud", "a"},
                          {"--normalize=5", "a"},
                          {"--normalize=-71", "a"},
                          {"--album-by", "disc", "a"},
                          {"--normalize", "--volume", "50", "a"},
                          {"--normalize-album=yes", "a"}})
    EXPECT_NE(Parse(bad).error, "") << bad[0] << " " << bad[1];
}

}  // namespace
