// Runs the real wavro-cli on files made here and checks what it wrote by decoding it again.

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli/tempoutput.h"
#include "tests/support/opencounter.h"
#include "tests/support/testaudio.h"
#include "tests/support/testdirs.h"

namespace fs = std::filesystem;
using wavro::test::ProgramDir;
using wavro::test::Quote;
using wavro::test::Snr;
using wavro::test::TestDir;

namespace {

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

int Shell(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct CliRun {
  int status = -1;
  std::string out;
  std::string err;
};

CliRun Cli(const std::vector<std::string>& args) {
  std::string cmd = Quote((ProgramDir() / "wavro-cli").string());
  for (const auto& a : args) cmd += " " + Quote(a);
  const fs::path out = TestDir() / "cli.out";
  const fs::path err = TestDir() / "cli.err";
  CliRun r;
  r.status = Shell(cmd + " >" + Quote(out.string()) + " 2>" + Quote(err.string()) + " </dev/null");
  r.out = ReadFile(out);
  r.err = ReadFile(err);
  return r;
}

// wavro-cli started in the background, its messages in files; Wait gives its exit status, or
// 128 + the signal that ended it.
struct Background {
  pid_t pid = -1;
  fs::path out, err;
  int Wait() const {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
};

Background Start(const std::vector<std::string>& args) {
  Background b;
  b.out = TestDir() / "bg.out";
  b.err = TestDir() / "bg.err";
  const std::string program = (ProgramDir() / "wavro-cli").string();
  std::vector<std::string> all{program};
  all.insert(all.end(), args.begin(), args.end());
  b.pid = ::fork();
  if (b.pid == 0) {
    ::setpgid(0, 0);  // its own group, as a terminal's foreground job has
    // and the signals a terminal sends, whatever this test inherited (a background job has
    // SIGINT ignored)
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) ::signal(sig, SIG_DFL);
    ::dup2(::open(b.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
    ::dup2(::open(b.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  return b;
}

// The temporary files of outputs in the folder (and below it).
std::vector<fs::path> PartFiles(const fs::path& folder) {
  std::vector<fs::path> parts;
  std::error_code ec;
  // Not into a temporary output's own folder, which may go while it is read.
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().extension() != ".part") continue;
    parts.push_back(it->path());
    it.disable_recursion_pending();
  }
  return parts;
}

// Waits up to `seconds` for the condition.
template <class F>
bool WaitFor(F condition, double seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return condition();
}

// A tone with a little noise, made by ffmpeg.
fs::path MakeTone(const fs::path& path, double seconds, int rate = 44100, int channels = 2) {
  fs::create_directories(path.parent_path());
  const std::string cmd =
      "ffmpeg -nostdin -loglevel error -y -f lavfi -i 'sine=frequency=523:duration=" +
      std::to_string(seconds) + ":sample_rate=" + std::to_string(rate) + "' -af 'volume=0.5' -ac " +
      std::to_string(channels) + " " + Quote(path.string());
  EXPECT_EQ(Shell(cmd), 0) << cmd;
  return path;
}

// The file decoded to 16-bit interleaved PCM at its own rate and the given channels.
std::vector<std::int16_t> Decode(const fs::path& path, int channels = 2) {
  return wavro::test::DecodeWithFfmpeg(path.string(), channels);
}

TEST(WavroCli, EveryOutputTypeDecodesBackToTheSource) {
  const fs::path in = MakeTone(TestDir() / "tone.flac", 3);
  const std::vector<std::int16_t> source = Decode(in);
  ASSERT_EQ(source.size(), 3u * 44100 * 2);

  const struct {
    const char* type;
    const char* file;
    const char* codec;
    double minSnr;
    int maxDelay;
  } cases[] = {
      {"wav", "tone.wav", "pcm_s16le", 200, 0},
      {"mp3", "tone.mp3", "mp3", 20, 2400},
      {"l3wav", "tone.wav", "mp3", 20, 2400},
      {"wma", "tone.wma", "wmav2", 20, 4096},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    const CliRun r = Cli({"-t", c.type, in.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("tone.flac -> "), std::string::npos) << r.out;
    const fs::path out = TestDir() / c.file;
    ASSERT_TRUE(fs::exists(out));
    const std::string probe = (TestDir() / "probe.txt").string();
    Shell("ffprobe -v error -show_entries stream=codec_name -of csv=p=0 " + Quote(out.string()) +
          " >" + Quote(probe));
    EXPECT_EQ(ReadFile(probe), std::string(c.codec) + "\n");
    const std::vector<std::int16_t> decoded = Decode(out);
    // the length of the source, within the codec's delay and padding; an MP3 is gapless
    if (std::string(c.type) == "mp3")
      EXPECT_EQ(decoded.size(), source.size());
    else
      EXPECT_NEAR(static_cast<double>(decoded.size()), static_cast<double>(source.size()),
                  2.0 * 2 * 4096);
    EXPECT_GE(Snr(source, decoded, 2, c.maxDelay), c.minSnr);
    fs::remove(out);
  }
}

// The newer types keep a 24-bit 96 kHz 5.1 source as it is (FLAC and ALAC sample for sample),
// or take the shape the command line asks for.
TEST(WavroCli, NewerTypesKeepOrReshapeTheSource) {
  const fs::path in = TestDir() / "hi.flac";
  ASSERT_EQ(
      Shell("ffmpeg -nostdin -v error -y -f lavfi -i \"" + std::string(wavro::test::kSurroundTone) +
            "\" -ar 96000 -c:a flac -sample_fmt "
            "s32 -t 2 " +
            Quote(in.string())),
      0);
  auto decoded = [](const fs::path& f) {
    const fs::path raw = TestDir() / "raw.s32";
    fs::remove(raw);
    Shell("ffmpeg -nostdin -v error -y -i " + Quote(f.string()) + " -f s32le " +
          Quote(raw.string()));
    return ReadFile(raw);
  };
  auto probe = [](const fs::path& f) {
    const fs::path p = TestDir() / "probe.txt";
    Shell(
        "ffprobe -v error -show_entries stream=codec_name,sample_rate,channels,"
        "bits_per_raw_sample -of csv=p=0 " +
        Quote(f.string()) + " >" + Quote(p.string()));
    return ReadFile(p);
  };
  const std::string source = decoded(in);
  ASSERT_FALSE(source.empty());
  const struct {
    std::vector<std::string> args;
    const char* file;
    const char* stream;
    bool exact;
  } cases[] = {
      {{"-t", "flac"}, "hi.conv.flac", "flac,96000,6,24\n", true},
      {{"-t", "alac"}, "hi.m4a", "alac,96000,6,24\n", true},
      {{"-t", "flac", "--bits", "16", "--channels", "2", "--rate", "44100"},
       "s.flac",
       "flac,44100,2,16\n",
       false},
      {{"-t", "opus", "--opus-bitrate", "256"}, "hi.opus", "opus,48000,6,0\n", false},
      {{"-t", "aac"}, "hi.aac.m4a", "aac,96000,6,0\n", false},
      {{"-t", "vorbis", "--channels", "2"}, "hi.ogg", "vorbis,96000,2,0\n", false},
      // WAV past 16 bits or two channels is written from the source's own samples; the 16-bit
      // stereo of the codec manager's own formats stays as it was.
      {{"-t", "wav", "--wav-format", "pcm:96000:24:6"}, "s24.wav", "pcm_s24le,96000,6,24\n", true},
      {{"-t", "wav", "--wav-format", "pcm:96000:32f:6"}, "f32.wav", "pcm_f32le,96000,6,0\n", true},
      {{"-t", "wav", "--wav-format", "pcm:48000:24:2"},
       "s24s.wav",
       "pcm_s24le,48000,2,24\n",
       false},
      {{"-t", "wav"}, "s16.wav", "pcm_s16le,96000,2,0\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    std::vector<std::string> args = c.args;
    const fs::path out = TestDir() / c.file;
    args.insert(args.end(), {"-o", out.string(), in.string()});
    const CliRun r = Cli(args);
    ASSERT_EQ(r.status, 0) << r.err;
    std::string stream = probe(out);
    // ffprobe leaves the lossy types' depth out or says N/A
    if (const auto comma = stream.rfind(',');
        comma != std::string::npos && stream.compare(comma, 4, ",N/A") == 0)
      stream = stream.substr(0, comma) + ",0\n";
    EXPECT_EQ(stream, c.stream);
    if (c.exact) {
      EXPECT_TRUE(decoded(out) == source);
    }
  }
  // More channels than a type holds fail the file, with the reason.
  const fs::path wide = TestDir() / "wide.wav";
  std::string tones = "0.5*sin(2*PI*440*t)";
  for (int i = 1; i < 10; ++i) tones += "|0.1*sin(2*PI*440*t)";
  ASSERT_EQ(Shell("ffmpeg -nostdin -v error -y -f lavfi -i 'aevalsrc=" + tones + ":s=8000:d=1' " +
                  Quote(wide.string())),
            0);
  const CliRun r = Cli({"-t", "opus", wide.string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("at most 8 channels"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(TestDir() / "wide.opus"));
}

TEST(WavroCli, SettingsFromTheCommandLine) {
  const fs::path in = MakeTone(TestDir() / "in.flac", 2);
  // 8 kHz mono 8-bit PCM, and a volume of 50 %
  CliRun r = Cli({"-t", "wav", "--wav-format", "pcm:8000:8:1", "--volume", "50", in.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  const fs::path probe = TestDir() / "probe.txt";
  Shell("ffprobe -v error -show_entries stream=codec_name,sample_rate,channels -of csv=p=0 " +
        Quote((TestDir() / "in.wav").string()) + " >" + Quote(probe.string()));
  EXPECT_EQ(ReadFile(probe), "pcm_u8,8000,1\n");

  r = Cli({"-t", "mp3", "--mp3-mode", "mono", "--mp3-bitrate", "64", in.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  Shell("ffprobe -v error -show_entries stream=channels,bit_rate -of csv=p=0 " +
        Quote((TestDir() / "in.mp3").string()) + " >" + Quote(probe.string()));
  EXPECT_EQ(ReadFile(probe), "1,64000\n");

  r = Cli({"-t", "wma", "--wma", "v4:5", in.string()});  // 16 kbit/s mono, written at 24
  ASSERT_EQ(r.status, 0) << r.err;
  Shell("ffprobe -v error -show_entries stream=codec_name,channels -of csv=p=0 " +
        Quote((TestDir() / "in.wma").string()) + " >" + Quote(probe.string()));
  EXPECT_EQ(ReadFile(probe), "wmav1,1\n");

  // PCM at a rate the chooser's list does not have, and a type named in capitals
  r = Cli({"-t", "WAV", "--wav-format", "pcm:96000:16:2", in.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  Shell("ffprobe -v error -show_entries stream=codec_name,sample_rate,channels -of csv=p=0 " +
        Quote((TestDir() / "in.wav").string()) + " >" + Quote(probe.string()));
  EXPECT_EQ(ReadFile(probe), "pcm_s16le,96000,2\n");

  // a format no codec offers is a usage error naming it
  r = Cli({"-t", "wav", "--wav-format", "gsm610:44100:0:2", in.string()});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("0x0031"), std::string::npos) << r.err;
}

TEST(WavroCli, FoldersRecursionAndNoOverwrite) {
  const fs::path src = TestDir() / "lib";
  MakeTone(src / "b.flac", 0.5);
  MakeTone(src / "A.flac", 0.5);
  MakeTone(src / "disc2/c.flac", 0.5);
  const fs::path out = TestDir() / "out";

  // a folder: only the files directly inside, in order without case
  CliRun r = Cli({"-t", "wav", "-j", "1", "-o", out.string(), src.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_LT(r.out.find("A.flac"), r.out.find("b.flac")) << r.out;
  EXPECT_TRUE(fs::exists(out / "A.wav"));
  EXPECT_TRUE(fs::exists(out / "b.wav"));
  EXPECT_FALSE(fs::exists(out / "disc2"));

  // recursive: the structure again below the output folder, several at once
  r = Cli({"-t", "mp3", "-r", "-j", "3", "-o", out.string(), src.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::exists(out / "A.mp3"));
  EXPECT_TRUE(fs::exists(out / "b.mp3"));
  EXPECT_TRUE(fs::exists(out / "disc2/c.mp3"));
  EXPECT_FALSE(Decode(out / "disc2/c.mp3").empty());

  // -n keeps what is there
  const auto before = fs::last_write_time(out / "A.mp3");
  fs::remove(out / "b.mp3");
  r = Cli({"-t", "mp3", "-n", "-r", "-o", out.string(), src.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(fs::last_write_time(out / "A.mp3"), before);
  EXPECT_TRUE(fs::exists(out / "b.mp3"));
  EXPECT_NE(r.out.find("skipped"), std::string::npos) << r.out;
}

TEST(WavroCli, AFailureEndsOnlyItsFile) {
  const fs::path src = TestDir() / "mixed";
  MakeTone(src / "1.flac", 0.5);
  fs::create_directories(src);
  MakeTone(src / "3.flac", 0.5);
  const fs::path broken = TestDir() / "2-broken.flac";
  std::ofstream(broken) << "this is not audio";

  // files named on the command line fail with their error, beside the system's word for it
  const CliRun r =
      Cli({"-t", "wav", src.string(), broken.string(), (TestDir() / "missing.flac").string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(fs::exists(src / "1.wav"));
  EXPECT_TRUE(fs::exists(src / "3.wav"));
  EXPECT_FALSE(fs::exists(TestDir() / "2-broken.wav"));
  EXPECT_NE(r.err.find("2-broken.flac: Error No.0915: The file format"), std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("missing.flac: Error No.0915: The file format"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("(no such file)"), std::string::npos) << r.err;
  EXPECT_NE(r.out.find("2 converted, 2 failed, 0 skipped, 0 not audio in "), std::string::npos)
      << r.out;
  // The libraries' reason follows its error line, in a form of its own.
  const size_t missingAt = r.err.find("missing.flac: Error No.0915");
  ASSERT_NE(missingAt, std::string::npos);
  EXPECT_EQ(r.err.find("\nwavro-cli: detail: cannot open " + (TestDir() / "missing.flac").string() +
                           ": No such file or directory\n",
                       missingAt),
            r.err.find('\n', missingAt))
      << r.err;
  const size_t brokenAt = r.err.find("2-broken.flac: Error No.0915");
  ASSERT_NE(brokenAt, std::string::npos);
  EXPECT_EQ(r.err.find("\nwavro-cli: detail: ", brokenAt), r.err.find('\n', brokenAt)) << r.err;
  // The files that converted say nothing on standard error.
  EXPECT_EQ(r.err.find("1.flac"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("3.flac"), std::string::npos) << r.err;
}

TEST(WavroCli, AReaderOfTheMessagesThatGoesAwayDoesNotEndTheBatch) {
  const fs::path src = TestDir() / "piped";
  for (const char* name : {"1.flac", "2.flac", "3.flac"}) MakeTone(src / name, 0.5);
  const fs::path status = TestDir() / "status";
  Shell("(" + Quote((ProgramDir() / "wavro-cli").string()) + " -t wav -j 1 " + Quote(src.string()) +
        " 2>/dev/null; echo $? >" + Quote(status.string()) + ") | true");
  EXPECT_EQ(ReadFile(status), "0\n");
  for (const char* name : {"1.wav", "2.wav", "3.wav"}) EXPECT_TRUE(fs::exists(src / name)) << name;
}

TEST(WavroCli, AnOutputThatCannotBeWrittenIsAnError) {
  const fs::path in = MakeTone(TestDir() / "in.flac", 0.5);
  std::ofstream(TestDir() / "plainfile") << "x";
  // a folder below a plain file can never be made, even by root
  const CliRun r = Cli({"-t", "wav", "-o", (TestDir() / "plainfile/sub/").string(), in.string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Error No.6006"), std::string::npos) << r.err;
  // with the path and the system's reason
  EXPECT_NE(r.err.find("(cannot create " + (TestDir() / "plainfile/sub/in.wav").string() +
                       ": Not a directory)"),
            std::string::npos)
      << r.err;
}

TEST(WavroCli, UsageAndHelp) {
  CliRun r = Cli({});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("usage:"), std::string::npos);
  r = Cli({"-t", "ogg", "x"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("ogg"), std::string::npos);
  // a system profile the writer does not have (version 7 has 24)
  r = Cli({"-t", "wma", "--wma", "v7:25", "x"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("v7:25"), std::string::npos) << r.err;
  // without -t the stored type decides; one that names no type would write nothing
  fs::create_directories(wavro::test::TestConfigDir() / "TARN");
  std::ofstream(wavro::test::TestConfigDir() / "TARN/Wavro.ini") << "[data]\nAudio=dword:17\n";
  const fs::path in = MakeTone(TestDir() / "in.flac", 0.5);
  r = Cli({in.string()});
  EXPECT_EQ(r.status, 2) << r.out;
  EXPECT_NE(r.err.find("17"), std::string::npos) << r.err;
  r = Cli({"--version"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.rfind("wavro-cli ", 0), 0u) << r.out;
  r = Cli({"--list-formats"});
  EXPECT_EQ(r.status, 0);
  for (const char* row : {"0x0001  pcm", "0x0011  ima-adpcm", "0x0055  mp3"})
    EXPECT_NE(r.out.find(row), std::string::npos) << row << "\n" << r.out;
  r = Cli({"--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("\n  --  "), std::string::npos) << r.out;
  for (const char* option : {"--type", "--output", "--recursive", "--no-overwrite", "--jobs",
                             "--mp3-mode", "--mp3-bitrate", "--mp3-vbr", "--mp3-vbr-bitrate",
                             "--wma", "--wma-two-pass", "--wav-format", "--volume"})
    EXPECT_NE(r.out.find(option), std::string::npos) << option;
}

TEST(WavroCli, TheOutputNeverReplacesItsInput) {
  const fs::path in = MakeTone(TestDir() / "same.mp3", 0.5);
  const std::string original = ReadFile(in);
  const CliRun r = Cli({"-t", "mp3", in.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile(in), original);
  EXPECT_TRUE(fs::exists(TestDir() / "same_conv.mp3"));

  // the same file under another spelling of its folder
  const fs::path wav = MakeTone(TestDir() / "same.wav", 0.5);
  const std::string wavBytes = ReadFile(wav);
  const CliRun again = Cli({"-t", "wav", "-o", (TestDir() / ".").string(), wav.string()});
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_TRUE(ReadFile(wav) == wavBytes) << "the input was written over";
  EXPECT_TRUE(fs::exists(TestDir() / "same_conv.wav"));
}

TEST(WavroCli, AnInterruptedRunLeavesNoPartialOutputAndANoOverwriteRunRedoesIt) {
  const fs::path src = TestDir() / "long";
  MakeTone(src / "long 1.flac", 90);
  MakeTone(src / "long 2.flac", 90);
  MakeTone(src / "short.flac", 0.2);
  const fs::path out = TestDir() / "long-out";
  fs::create_directories(out);
  // Ctrl-C and a closed terminal reach the whole group, workers too; SIGTERM the parent alone
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sig);
    const Background run = Start({"-t", "mp3", "-j", "2", "-o", out.string(), src.string()});
    ASSERT_TRUE(WaitFor([&] { return PartFiles(out).size() == 2; }, 60));
    ::kill(sig == SIGTERM ? run.pid : -run.pid, sig);
    EXPECT_EQ(run.Wait(), 128 + sig);
    EXPECT_TRUE(PartFiles(out).empty());
    EXPECT_FALSE(fs::exists(out / "long 1.mp3"));
    EXPECT_FALSE(fs::exists(out / "long 2.mp3"));
    const std::string err = ReadFile(run.err);
    EXPECT_NE(err.find("long 1.flac: interrupted"), std::string::npos) << err;
    EXPECT_NE(err.find(std::string("interrupted by ") + (sig == SIGINT    ? "SIGINT"
                                                         : sig == SIGTERM ? "SIGTERM"
                                                                          : "SIGHUP")),
              std::string::npos)
        << err;
  }
  // what was stopped is converted by the next -n run, whole
  const CliRun again = Cli({"-t", "mp3", "-n", "-j", "2", "-o", out.string(), src.string()});
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_NEAR(static_cast<double>(Decode(out / "long 1.mp3").size()), 90.0 * 44100 * 2, 4096);
}

// What a killed run left is removed by the next run that writes into its folder; a temporary
// file whose writer still runs, or that another machine writes, stays.
TEST(WavroCli, TheLeftoversOfAStoppedRunAreRemoved) {
  const fs::path dir = TestDir() / "leftovers";
  const fs::path in = MakeTone(dir / "a.flac", 0.2);
  const pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ::waitpid(gone, nullptr, 0);
  const std::string me = WriterToken();  // this test's process, which runs
  const std::string host = me.substr(0, 8), boot = me.substr(9, 8);
  const std::string otherBoot = boot == "ffffffff" ? "fffffffe" : "ffffffff";
  const struct {
    std::string name;
    bool stays;
  } cases[] = {
      {".b.mp3." + host + "-" + boot + "-" + std::to_string(gone) + ".Ab12Cd.part", false},
      {".c.mp3." + host + "-" + otherBoot + "-" + std::to_string(::getpid()) + ".Ab12Cd.part",
       false},
      {".d.mp3." + me + ".Ab12Cd.part", true},
      {".e.mp3." + std::string(host == "00000000" ? "00000001" : "00000000") + "-" + boot + "-" +
           std::to_string(gone) + ".Ab12Cd.part",
       true},
      {".f.mp3.Ab12Cd.part", true},  // of an older version: its writer is unknown
  };
  // the private folder an output is written in, holding the half-written file; and a file as
  // older versions left it
  for (const auto& c : cases) {
    fs::create_directories(dir / c.name);
    std::ofstream(dir / c.name / "b.mp3") << "half";
  }
  std::ofstream(dir / ".g.mp3.Ab12Cd.part") << "half";
  const CliRun r = Cli({"-t", "mp3", in.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("removed 2 temporary file(s) of a stopped run in " + dir.string()),
            std::string::npos)
      << r.out;
  for (const auto& c : cases) EXPECT_EQ(fs::exists(dir / c.name), c.stays) << c.name;
  EXPECT_TRUE(fs::exists(dir / ".g.mp3.Ab12Cd.part"));
}

// A signal its caller ignores (nohup, the background job of a script) does not end a run: the
// conversions go on to their end, with -j 2 as well.
TEST(WavroCli, SignalsTheCallerIgnoresDoNotEndTheRun) {
  const fs::path src = TestDir() / "nohup";
  MakeTone(src / "a.flac", 60);
  MakeTone(src / "b.flac", 60);
  const std::string cli = Quote((ProgramDir() / "wavro-cli").string());
  const std::string dir = Quote(src.string());
  for (const char* jobs : {"1", "2"}) {
    SCOPED_TRACE(jobs);
    fs::remove(src / "a.mp3");
    fs::remove(src / "b.mp3");
    const int status =
        Shell("trap '' HUP INT; " + cli + " -j " + jobs + " -t mp3 " + dir +
              " >/dev/null 2>&1 & p=$!; while kill -0 $p 2>/dev/null && ! ls -a " + dir +
              " | grep -q part; do sleep 0.02; done; kill -HUP $p; kill -INT $p;"
              " wait $p");
    EXPECT_EQ(status, 0);
    EXPECT_NEAR(static_cast<double>(Decode(src / "a.mp3").size()), 60.0 * 44100 * 2, 4096);
    EXPECT_NEAR(static_cast<double>(Decode(src / "b.mp3").size()), 60.0 * 44100 * 2, 4096);
  }
}

TEST(WavroCli, AWorkerEndsWithItsParent) {
  const fs::path src = TestDir() / "orphan";
  MakeTone(src / "a.flac", 90);
  MakeTone(src / "b.flac", 90);
  const Background run = Start({"-t", "mp3", "-j", "2", src.string()});
  ASSERT_TRUE(WaitFor([&] { return PartFiles(src).size() == 2; }, 60));
  ::kill(run.pid, SIGKILL);
  EXPECT_EQ(run.Wait(), 128 + SIGKILL);
  // the workers stop and take their temporary files with them instead of converting to the end
  EXPECT_TRUE(WaitFor([&] { return PartFiles(src).empty(); }, 20));
  // and end: no process of the run's group is left that could still write an output
  EXPECT_TRUE(WaitFor([&] { return ::kill(-run.pid, 0) != 0 && errno == ESRCH; }, 20));
  EXPECT_FALSE(fs::exists(src / "a.mp3"));
  EXPECT_FALSE(fs::exists(src / "b.mp3"));
}

// The decoder's throw-away file has no name in the temporary folder, so a conversion killed
// where it stands leaves nothing there.
TEST(WavroCli, AKilledConversionLeavesNoThrowAwayFile) {
  const fs::path src = TestDir() / "killed";
  MakeTone(src / "a.flac", 90);
  const fs::path temp = TestDir() / "tmp";
  fs::create_directories(temp);
  const char* old = std::getenv("TMPDIR");
  const std::string saved = old != nullptr ? old : "";
  ::setenv("TMPDIR", temp.c_str(), 1);
  const Background run = Start({"-t", "mp3", src.string()});
  if (old != nullptr) {
    ::setenv("TMPDIR", saved.c_str(), 1);
  } else {
    ::unsetenv("TMPDIR");
  }
  // decoding, well under way: encoded audio has reached the output
  ASSERT_TRUE(WaitFor(
      [&] {
        // the temporary output, or the file inside the temporary folder that holds it
        std::uintmax_t written = 0;
        std::error_code ec;
        for (fs::recursive_directory_iterator it(src, ec), end; !ec && it != end; it.increment(ec))
          if (it->is_regular_file(ec) && it->path().string().find(".part") != std::string::npos)
            written += it->file_size(ec);
        return written > 0;
      },
      60));
  EXPECT_TRUE(fs::is_empty(temp));
  ::kill(run.pid, SIGKILL);
  EXPECT_EQ(run.Wait(), 128 + SIGKILL);
  EXPECT_TRUE(fs::is_empty(temp));
}

// "Not audio" is what the file is, not what went wrong around it: a decoder that cannot start
// (here, a temporary folder that does not exist) fails the music files of a listing.
TEST(WavroCli, AListedMusicFileThatCannotBeDecodedIsAFailure) {
  const fs::path src = TestDir() / "no-temp";
  MakeTone(src / "a.flac", 0.3);
  std::ofstream(src / "notes.txt") << "liner notes\n";
  const std::string cli = Quote((ProgramDir() / "wavro-cli").string());
  const fs::path err = TestDir() / "no-temp.err";
  const int status =
      Shell("TMPDIR=" + Quote((TestDir() / "missing").string()) + " " + cli + " -t mp3 " +
            Quote(src.string()) + " >/dev/null 2>" + Quote(err.string()));
  EXPECT_EQ(status, 1);
  EXPECT_NE(ReadFile(err).find("a.flac: Error No.0915"), std::string::npos) << ReadFile(err);
  // with its temporary folder, the same run converts the music and passes over the notes
  const CliRun r = Cli({"-t", "mp3", src.string()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("1 converted, 0 failed, 0 skipped, 1 not audio"), std::string::npos)
      << r.out;
}

TEST(WavroCli, AFailedConversionLeavesAnExistingOutputAsItWas) {
  const fs::path src = TestDir() / "keep";
  const fs::path in = MakeTone(src / "a.flac", 3);
  // A file-size limit of 50 KB makes the writing fail part-way, whether the caller ignores the
  // signal of that limit or not: a write failure with its reason, not a silent death.
  for (const char* trap : {"trap '' XFSZ; ", ""}) {
    for (const char* type : {"wav", "mp3"}) {
      SCOPED_TRACE(std::string(trap) + type);
      const fs::path old = src / (std::string("a.") + type);
      std::ofstream(old) << "an older output";
      const fs::path err = TestDir() / "keep.err";
      const int status = Shell(std::string(trap) + "ulimit -f 100; " +
                               Quote((ProgramDir() / "wavro-cli").string()) + " -t " + type + " " +
                               Quote(in.string()) + " >/dev/null 2>" + Quote(err.string()));
      EXPECT_EQ(status, 1);
      EXPECT_EQ(ReadFile(old), "an older output");
      EXPECT_TRUE(PartFiles(src).empty());
      EXPECT_NE(ReadFile(err).find(std::strerror(EFBIG)), std::string::npos) << ReadFile(err);
    }
  }
}

// A converted file replaces the older output with that output's permissions (a private file
// stays private); a new one gets those of any new file.
TEST(WavroCli, AReplacedOutputKeepsItsPermissions) {
  const fs::path src = TestDir() / "modes";
  const fs::path in = MakeTone(src / "a.flac", 0.5);
  const mode_t mask = ::umask(022);
  ::umask(mask);
  for (const char* type : {"mp3", "wma", "wav"}) {
    SCOPED_TRACE(type);
    const fs::path out = src / (std::string("a.") + type);
    ASSERT_EQ(Cli({"-t", type, in.string()}).status, 0);
    EXPECT_EQ(fs::status(out).permissions(), static_cast<fs::perms>(0666 & ~mask));
    fs::permissions(out, static_cast<fs::perms>(0600));
    ASSERT_EQ(Cli({"-t", type, in.string()}).status, 0);
    EXPECT_EQ(fs::status(out).permissions(), static_cast<fs::perms>(0600));
  }
}

// ffprobe's view of a file: "key=value" lines of its tags, and "cover" when a stream is an
// attached picture.
std::string Probe(const fs::path& file) {
  const fs::path out = TestDir() / "probe-tags.txt";
  Shell(
      "ffprobe -v error -show_entries format_tags:stream_disposition=attached_pic -of "
      "default=nw=1 " +
      Quote(file.string()) + " >" + Quote(out.string()));
  std::string text = ReadFile(out);
  if (text.find("DISPOSITION:attached_pic=1") != std::string::npos) text += "cover\n";
  return text;
}

TEST(WavroCli, TagsAndTheCoverAreCarriedOver) {
  const fs::path dir = TestDir() / "tags";
  fs::create_directories(dir);
  const fs::path cover = dir / "cover.png";
  ASSERT_EQ(Shell("ffmpeg -nostdin -loglevel error -y -f lavfi -i color=c=red:s=32x32 "
                  "-frames:v 1 " +
                  Quote(cover.string())),
            0);
  const fs::path tone = MakeTone(dir / "tone.wav", 1.5);
  const fs::path flac = dir / "song.flac";
  ASSERT_EQ(Shell("ffmpeg -nostdin -loglevel error -y -i " + Quote(tone.string()) + " -i " +
                  Quote(cover.string()) +
                  " -map 0:a -map 1:v -c:v png -disposition:v attached_pic"
                  " -metadata title='日本語の歌' -metadata artist='Artist Ä' -metadata album=Album"
                  " -metadata album_artist=Various -metadata track=3/12 -metadata disc=1/2"
                  " -metadata date=2024 -metadata genre=Jazz -metadata comment='A comment' " +
                  Quote(flac.string())),
            0);
  const struct {
    const char* type;
    const char* input;
    const char* output;
    std::vector<std::string> tags;  // as ffprobe names them in that container
  } cases[] = {
      {"mp3",
       "song.flac",
       "song.mp3",
       {"title=日本語の歌", "artist=Artist Ä", "album=Album", "album_artist=Various", "track=3/12",
        "disc=1/2", "date=2024", "genre=Jazz", "comment=A comment", "cover"}},
      {"wma",
       "song.flac",
       "song.wma",
       {"title=日本語の歌", "artist=Artist Ä", "album=Album", "album_artist=Various", "track=3/12",
        "disc=1/2", "WM/Year=2024", "genre=Jazz", "comment=A comment", "cover"}},
      {"wav",
       "song.flac",
       "song.wav",
       {"title=日本語の歌", "artist=Artist Ä", "album=Album", "track=3/12", "date=2024",
        "genre=Jazz", "comment=A comment", "cover"}},
      {"l3wav", "song.flac", "l3/song.wav", {"title=日本語の歌", "artist=Artist Ä", "cover"}},
      // the MP3 written above, read back through its ID3v2 tag
      {"wma",
       "song.mp3",
       "from-mp3/song.wma",
       {"title=日本語の歌", "artist=Artist Ä", "album_artist=Various", "track=3/12", "cover"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.output);
    const fs::path out = dir / c.output;
    wavro::test::OpenCounter opens((dir / c.input).string());
    const CliRun r = Cli({"-t", c.type, "-o", out.string(), (dir / c.input).string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.err.empty()) << r.err;
    // What the run asks of the input, the decoding and the tags come from one open of it.
    EXPECT_EQ(1, opens.Opens());
    const std::string probe = Probe(out);
    for (const auto& tag : c.tags)
      EXPECT_NE(probe.find(tag == "cover" ? "\ncover\n" : "TAG:" + tag + "\n"), std::string::npos)
          << tag << " in\n"
          << probe;
    // the audio is whole behind the tags
    EXPECT_NEAR(static_cast<double>(Decode(out).size()), 1.5 * 44100 * 2, 2.0 * 2 * 4096);
  }

  // --no-tags writes the audio alone
  const fs::path bare = dir / "bare.mp3";
  ASSERT_EQ(Cli({"--no-tags", "-t", "mp3", "-o", bare.string(), flac.string()}).status, 0);
  EXPECT_EQ(Probe(bare).find("title="), std::string::npos);
  EXPECT_EQ(Probe(bare).find("cover"), std::string::npos);
}

// The tags are written into the finished audio, which grows by the cover. When that does not
// fit (a full disk; here a file-size limit between the two sizes), the audio they were moving is
// cut: the conversion fails and the older output stays.
TEST(WavroCli, TagsThatDoNotFitFailTheConversion) {
  const fs::path dir = TestDir() / "tags-full";
  fs::create_directories(dir);
  const fs::path cover = dir / "noise.png";  // about 190 KB that does not compress
  ASSERT_EQ(Shell("head -c 196608 /dev/urandom | ffmpeg -nostdin -loglevel error -y -f rawvideo "
                  "-pix_fmt rgb24 -s 256x256 -i - " +
                  Quote(cover.string())),
            0);
  // Long enough that every limit below leaves room for the decoder's own throw-away file.
  const fs::path tone = MakeTone(dir / "tone.wav", 20);
  const fs::path flac = dir / "song.flac";
  ASSERT_EQ(Shell("ffmpeg -nostdin -loglevel error -y -i " + Quote(tone.string()) + " -i " +
                  Quote(cover.string()) +
                  " -map 0:a -map 1:v -c:v png -disposition:v attached_pic -metadata title=T " +
                  Quote(flac.string())),
            0);
  for (const char* type : {"mp3", "wav", "wma"}) {
    SCOPED_TRACE(type);
    const fs::path bare = dir / (std::string("bare.") + type);
    ASSERT_EQ(Cli({"--no-tags", "-t", type, "-o", bare.string(), flac.string()}).status, 0);
    const fs::path out = dir / (std::string("song.") + type);
    std::ofstream(out) << "an older output";
    // room for the audio and half the cover, in the shell's 512-byte blocks
    const auto blocks = (fs::file_size(bare) + fs::file_size(cover) / 2) / 512;
    const int status = Shell("trap '' XFSZ; ulimit -f " + std::to_string(blocks) + "; " +
                             Quote((ProgramDir() / "wavro-cli").string()) + " -t " + type + " -o " +
                             Quote(out.string()) + " " + Quote(flac.string()) + " >/dev/null 2>" +
                             Quote((dir / "err.txt").string()));
    EXPECT_EQ(status, 1) << ReadFile(dir / "err.txt");
    EXPECT_TRUE(ReadFile(out) == "an older output") << "replaced by a cut file";
    EXPECT_TRUE(PartFiles(dir).empty());
  }
}

}  // namespace

// A list of inputs, as find -print0 or a scheduler hands it over: names with spaces and line
// breaks are converted from a NUL-separated list on standard input, and a line list works too.
TEST(WavroCli, InputsFromAList) {
  const fs::path dir = TestDir() / "list";
  const fs::path spaced = MakeTone(dir / "my song.wav", 0.5);
  const fs::path broken = MakeTone(dir / "two\nlines.wav", 0.5);
  const fs::path plain = MakeTone(dir / "plain.wav", 0.5);
  {
    std::ofstream list(TestDir() / "nul.list", std::ios::binary);
    list << spaced.string() << '\0' << broken.string() << '\0';
  }
  const std::string cmd = Quote((ProgramDir() / "wavro-cli").string()) +
                          " -t mp3 -0 --files-from - <" + Quote((TestDir() / "nul.list").string()) +
                          " >/dev/null 2>" + Quote((TestDir() / "err").string());
  ASSERT_EQ(Shell(cmd), 0) << ReadFile(TestDir() / "err");
  EXPECT_TRUE(fs::exists(dir / "my song.mp3"));
  EXPECT_TRUE(fs::exists(dir / "two\nlines.mp3"));
  EXPECT_FALSE(fs::exists(dir / "plain.mp3"));

  {
    std::ofstream list(TestDir() / "lines.list");
    list << plain.string() << "\n\n";
  }
  CliRun r = Cli({"-t", "wav", "--files-from", (TestDir() / "lines.list").string()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::exists(dir / "plain_conv.wav"));

  r = Cli({"--files-from", (TestDir() / "missing.list").string()});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("missing.list"), std::string::npos) << r.err;
}

namespace {

// Every file below the folder, as paths relative to it.
std::vector<std::string> Tree(const fs::path& folder) {
  std::vector<std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(folder))
    if (e.is_regular_file()) files.push_back(fs::relative(e.path(), folder).string());
  std::sort(files.begin(), files.end());
  return files;
}

TEST(WavroCli, ALibraryTreeConvertsInPlaceOnceAndPassesOverWhatIsNotAudio) {
  const fs::path lib = TestDir() / "library";
  MakeTone(lib / "Ärtist/日本語 Album/01 – ünïcode's song.flac", 0.4);
  MakeTone(lib / "Ärtist/日本語 Album/02 two.ogg", 0.4);
  MakeTone(lib / "Other/Album (1999)/a.mp3", 0.4);
  MakeTone(lib / "Other/Album (1999)/b.wav", 0.4);
  std::ofstream(lib / "Ärtist/日本語 Album/notes.txt") << "liner notes\n";
  std::ofstream(lib / "Other/.hidden") << "x";
  ASSERT_EQ(Shell("ffmpeg -nostdin -loglevel error -y -f lavfi -i color=c=blue:s=16x16 "
                  "-frames:v 1 " +
                  Quote((lib / "Other/Album (1999)/cover.jpg").string())),
            0);

  CliRun r = Cli({"-t", "mp3", "-r", "-j", "3", lib.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("4 converted, 0 failed, 0 skipped, 3 not audio in "), std::string::npos)
      << r.out;
  EXPECT_NE(
      r.out.find("skipped " + (lib / "Other/Album (1999)/cover.jpg").string() + " (not audio)"),
      std::string::npos)
      << r.out;
  // one line per file, in the inputs' order although three ran at once
  const auto at = [&](const char* name) { return r.out.find(name); };
  const char* const order[] = {".hidden (not audio)",
                               "a.mp3 ->",
                               "b.wav ->",
                               "cover.jpg (not audio)",
                               "01 – ünïcode's song.flac ->",
                               "02 two.ogg ->",
                               "notes.txt (not audio)"};
  for (size_t i = 0; i + 1 < std::size(order); ++i)
    EXPECT_LT(at(order[i]), at(order[i + 1])) << order[i] << "\n" << r.out;
  EXPECT_TRUE(fs::exists(lib / "Other/Album (1999)/a_conv.mp3"));
  EXPECT_TRUE(fs::exists(lib / "Ärtist/日本語 Album/01 – ünïcode's song.mp3"));

  // a second run in place writes the same files again and adds none
  const std::vector<std::string> first = Tree(lib);
  r = Cli({"-t", "mp3", "-r", lib.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Tree(lib), first);
  EXPECT_NE(r.out.find("4 converted, 0 failed, 0 skipped, 3 not audio"), std::string::npos)
      << r.out;
}

// An output never replaces another input of the run: song.mp3 -> song.wav would have destroyed
// the original WAV. Each input is converted, to a "_conv" name and a number; a second run in
// place knows those outputs by their mark and adds nothing.
TEST(WavroCli, ARunNeverWritesOverItsOwnInputs) {
  const fs::path dir = TestDir() / "own";
  MakeTone(dir / "song.wav", 1.0);
  MakeTone(dir / "song.mp3", 0.5);
  const std::string wav = ReadFile(dir / "song.wav");
  const std::string mp3 = ReadFile(dir / "song.mp3");

  CliRun r = Cli({"-t", "wav", "-j", "4", dir.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("2 converted, 0 failed"), std::string::npos) << r.out;
  EXPECT_TRUE(ReadFile(dir / "song.wav") == wav) << "the input was written over";
  EXPECT_EQ(Decode(dir / "song_conv.wav").size(), 44100u * 2);  // from song.wav
  EXPECT_NEAR(static_cast<double>(Decode(dir / "song_conv2.wav").size()), 0.5 * 44100 * 2,
              2 * 2400);  // from song.mp3

  // two MP3 inputs beside the music they share names with; the WAV outputs are no inputs
  MakeTone(dir / "other.flac", 0.5);
  MakeTone(dir / "other.mp3", 0.25);
  const std::string otherMp3 = ReadFile(dir / "other.mp3");
  r = Cli({"-t", "mp3", "-j", "4", dir.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("4 converted, 0 failed"), std::string::npos) << r.out;
  EXPECT_TRUE(ReadFile(dir / "song.mp3") == mp3) << "the input was written over";
  EXPECT_TRUE(ReadFile(dir / "other.mp3") == otherMp3) << "the input was written over";
  EXPECT_EQ(Decode(dir / "song_conv2.mp3").size(), 44100u * 2);  // from song.wav
  EXPECT_EQ(Decode(dir / "other_conv2.mp3").size(), 44100u);     // from other.flac

  const std::vector<std::string> files = Tree(dir);
  r = Cli({"-t", "mp3", "-j", "4", dir.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Tree(dir), files);
  EXPECT_TRUE(ReadFile(dir / "song.mp3") == mp3);
}

// A library's sidecars (a CD image's .cue and .log, lyrics, covers) share their names with the
// audio; the audio is converted, the others are passed over, from a folder and from a list.
TEST(WavroCli, SidecarsBesideTheAudioAreNotAudio) {
  const fs::path lib = TestDir() / "sidecars";
  MakeTone(lib / "CD/album.flac", 0.5);
  std::ofstream(lib / "CD/album.cue") << "FILE \"album.flac\" WAVE\n  TRACK 01 AUDIO\n"
                                         "    INDEX 01 00:00:00\n";
  std::ofstream(lib / "CD/album.log") << "Exact Audio Copy V1.0\n\nUsed drive  : X\n";
  MakeTone(lib / "Single/song.flac", 0.5);
  std::ofstream(lib / "Single/song.lrc") << "[00:00.00]la la la\n";
  std::ofstream(lib / "Single/Thumbs.db") << "\x01\x02";

  CliRun r = Cli({"-t", "mp3", "-r", lib.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("2 converted, 0 failed, 0 skipped, 4 not audio"), std::string::npos)
      << r.out;
  EXPECT_EQ(Decode(lib / "CD/album.mp3").size(), 44100u);
  EXPECT_EQ(Decode(lib / "Single/song.mp3").size(), 44100u);
  r = Cli({"-t", "mp3", "-r", "-n", lib.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("0 converted, 0 failed, 2 skipped, 4 not audio"), std::string::npos)
      << r.out;

  // the same names from a list, into a tree of their own
  const fs::path out = TestDir() / "sidecars-out";
  ASSERT_EQ(Shell("cd " + Quote(lib.string()) + " && find . -type f ! -name '*.mp3' -print0 >" +
                  Quote((TestDir() / "list0").string())),
            0);
  const std::string cmd = "cd " + Quote(lib.string()) + " && " +
                          Quote((ProgramDir() / "wavro-cli").string()) + " -t mp3 -o " +
                          Quote(out.string()) + " -0 --files-from " +
                          Quote((TestDir() / "list0").string()) + " >" +
                          Quote((TestDir() / "list.out").string()) + " 2>&1";
  ASSERT_EQ(Shell(cmd), 0) << ReadFile(TestDir() / "list.out");
  EXPECT_NE(ReadFile(TestDir() / "list.out").find("2 converted, 0 failed, 0 skipped, 4 not audio"),
            std::string::npos)
      << ReadFile(TestDir() / "list.out");
  EXPECT_EQ(Tree(out), (std::vector<std::string>{"CD/album.mp3", "Single/song.mp3"}));

  // named on the command line, a file that is not audio still fails
  r = Cli({"-t", "mp3", (lib / "Single/song.lrc").string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("song.lrc: Error No.0915"), std::string::npos) << r.err;
}

// Two artists' folders with -o keep their names there, so their albums of one name never meet.
TEST(WavroCli, SeveralFoldersKeepTheirNamesUnderTheOutput) {
  MakeTone(TestDir() / "Artist A/Greatest Hits/01.flac", 0.5);
  MakeTone(TestDir() / "Artist B/Greatest Hits/01.flac", 0.25);
  const fs::path out = TestDir() / "both";
  const CliRun r = Cli({"-t", "mp3", "-r", "-o", out.string(), (TestDir() / "Artist A").string(),
                        (TestDir() / "Artist B/").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Decode(out / "Artist A/Greatest Hits/01.mp3").size(), 44100u);
  EXPECT_EQ(Decode(out / "Artist B/Greatest Hits/01.mp3").size(), 44100u / 2);
}

// The sizes of an MP3's frames, as ffprobe reads its packets.
std::vector<int> FrameSizes(const fs::path& mp3) {
  const fs::path list = TestDir() / "frames.txt";
  Shell("ffprobe -v error -select_streams a -show_entries packet=size -of csv=p=0 " +
        Quote(mp3.string()) + " >" + Quote(list.string()));
  std::vector<int> sizes;
  std::istringstream in(ReadFile(list));
  for (int size = 0; in >> size;) sizes.push_back(size);
  return sizes;
}

// --mp3-vbr alone is the encoder's quality scale over the whole bit-rate range: on noise the best
// quality goes far above the 160 kbit/s that Wavro's stored range stops at, the worst far below.
TEST(WavroCli, VbrQualityAloneSpansTheWholeRange) {
  const fs::path noise = TestDir() / "noise.wav";
  ASSERT_EQ(Shell("ffmpeg -nostdin -loglevel error -y -f lavfi -i "
                  "'anoisesrc=d=4:c=pink:a=0.5:r=44100' -ac 2 " +
                  Quote(noise.string())),
            0);
  std::map<std::string, std::uintmax_t> size;
  for (const char* q : {"0", "2", "9"}) {
    const fs::path out = TestDir() / (std::string("v") + q + ".mp3");
    const CliRun r = Cli({"-t", "mp3", "--mp3-vbr", q, "-o", out.string(), noise.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    size[q] = fs::file_size(out);
  }
  EXPECT_GT(size["0"], size["2"]);
  EXPECT_GT(size["2"], size["9"] * 3 / 2);
  // a frame above 160 kbit/s at 44.1 kHz holds more than 144 * 160000 / 44100 = 522 bytes
  const std::vector<int> v0 = FrameSizes(TestDir() / "v0.mp3");
  ASSERT_FALSE(v0.empty());
  EXPECT_GT(std::count_if(v0.begin(), v0.end(), [](int n) { return n > 600; }),
            static_cast<long>(v0.size() / 2));
  // with --mp3-vbr-bitrate the range is Wavro's: from that rate to 160 kbit/s
  const fs::path ranged = TestDir() / "ranged.mp3";
  const CliRun r = Cli({"-t", "mp3", "--mp3-vbr", "0", "--mp3-vbr-bitrate", "64", "-o",
                        ranged.string(), noise.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  for (const int n : FrameSizes(ranged)) ASSERT_LE(n, 523);
}

// A file cut short (its header declares 26.8 s, 0.4 s of audio remain) converts, and says so on
// its line and in the summary; --strict fails it and writes nothing.
TEST(WavroCli, AnInputShortOfItsDeclaredLengthIsWarnedAbout) {
  const fs::path whole = MakeTone(TestDir() / "whole.mp3", 26.8);
  const fs::path cut = TestDir() / "cut.mp3";
  ASSERT_EQ(Shell("head -c 8000 " + Quote(whole.string()) + " >" + Quote(cut.string())), 0);
  const fs::path intact = MakeTone(TestDir() / "intact.flac", 1);

  CliRun r = Cli({"-t", "wav", cut.string(), intact.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("cut.mp3 -> " + (TestDir() / "cut.wav").string() + " (short: 0."),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("of the 26.8"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("intact.flac -> " + (TestDir() / "intact.wav").string() + "\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("2 converted, 0 failed, 0 skipped, 0 not audio, 1 short in "),
            std::string::npos)
      << r.out;
  EXPECT_TRUE(fs::exists(TestDir() / "cut.wav"));

  fs::remove(TestDir() / "cut.wav");
  r = Cli({"--strict", "-t", "wav", cut.string(), intact.string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("cut.mp3: short: 0."), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("not written (--strict)"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(TestDir() / "cut.wav"));
  EXPECT_TRUE(PartFiles(TestDir()).empty());
}

// --keep-same copies an input already of the output type; --copy-other brings the covers and a
// CD image's sheets into the output tree.
TEST(WavroCli, CopiesOfWhatNeedsNoConversion) {
  const fs::path lib = TestDir() / "copies";
  MakeTone(lib / "a.mp3", 0.5);
  MakeTone(lib / "b.flac", 0.5);
  std::ofstream(lib / "b.cue") << "FILE \"b.flac\" WAVE\n";
  ASSERT_EQ(Shell("ffmpeg -nostdin -loglevel error -y -f lavfi -i color=c=red:s=16x16 "
                  "-frames:v 1 " +
                  Quote((lib / "cover.jpg").string())),
            0);
  const fs::path out = TestDir() / "copies-out";
  CliRun r = Cli({"-t", "mp3", "--keep-same", "--copy-other", "-o", out.string(), lib.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(ReadFile(out / "a.mp3") == ReadFile(lib / "a.mp3"));
  EXPECT_NE(r.out.find("a.mp3 -> " + (out / "a.mp3").string() + " (copied: already of the type)"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(Decode(out / "b.mp3").size(), 44100u);
  EXPECT_TRUE(ReadFile(out / "b.cue") == ReadFile(lib / "b.cue"));
  EXPECT_TRUE(ReadFile(out / "cover.jpg") == ReadFile(lib / "cover.jpg"));
  EXPECT_NE(r.out.find("2 converted, 0 failed, 0 skipped, 2 not audio"), std::string::npos)
      << r.out;
  EXPECT_TRUE(PartFiles(out).empty());

  // a volume change is a change: the MP3 is encoded again; without the options nothing is copied
  const fs::path out2 = TestDir() / "copies-out2";
  r = Cli({"-t", "mp3", "--keep-same", "--volume", "50", "-o", out2.string(), lib.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(ReadFile(out2 / "a.mp3") == ReadFile(lib / "a.mp3"));
  EXPECT_FALSE(fs::exists(out2 / "cover.jpg"));
  EXPECT_FALSE(fs::exists(out2 / "b.cue"));
}

// --name builds the output tree from the tags; two files whose tags name one output collide,
// and the first keeps it.
TEST(WavroCli, OutputsNamedFromTags) {
  const fs::path lib = TestDir() / "named";
  const fs::path tone = MakeTone(lib / "tone.wav", 0.5);
  auto tagged = [&](const std::string& name, const std::string& tags) {
    ASSERT_EQ(Shell("ffmpeg -nostdin -loglevel error -y -i " + Quote(tone.string()) + " " + tags +
                    " " + Quote((lib / name).string())),
              0);
  };
  tagged("a.flac",
         "-metadata album_artist=Various -metadata artist=X -metadata album='Hits, Vol. 2' "
         "-metadata disc=1 -metadata track=3/12 -metadata title='AC/DC Mr. Jones'");
  tagged("b.flac", "-metadata artist=Solo -metadata track=1 -metadata title=First");
  tagged("c.ogg", "-metadata artist=Solo -metadata track=1 -metadata title=First");
  fs::remove(tone);
  std::ofstream(lib / "notes.txt") << "liner notes\n";
  const fs::path out = TestDir() / "named-out";
  const CliRun r =
      Cli({"-t", "mp3", "-o", out.string(), "--name",
           "{albumartist|artist}/{album|Singles}/{disc|1}-{track:02} {title}", lib.string()});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(Tree(out), (std::vector<std::string>{"Solo/Singles/1-01 First.mp3",
                                                 "Various/Hits, Vol. 2/1-03 AC_DC Mr. Jones.mp3"}));
  EXPECT_NE(r.err.find("c.ogg: not converted: " + (lib / "b.flac").string() +
                       " is converted to the same file"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.out.find("1 not audio"), std::string::npos) << r.out;
  EXPECT_EQ(Decode(out / "Solo/Singles/1-01 First.mp3").size(), 44100u);
}

// --dry-run says what a run would do and writes nothing: no output, no folder, no report.
TEST(WavroCli, ADryRunWritesNothing) {
  const fs::path lib = TestDir() / "dry";
  MakeTone(lib / "a.flac", 0.3);
  MakeTone(lib / "b.flac", 0.3);
  MakeTone(lib / "b.ogg", 0.3);
  MakeTone(lib / "done.flac", 0.3);
  std::ofstream(lib / "done.mp3") << "an earlier output";
  std::ofstream(lib / "a.cue") << "FILE \"a.flac\" WAVE\n";
  std::ofstream(lib / "cover.jpg") << "not a picture either";
  const std::vector<std::string> before = Tree(lib);
  const fs::path out = TestDir() / "dry-out";
  CliRun r = Cli(
      {"--dry-run", "-n", "-t", "mp3", "--report", (TestDir() / "r.jsonl").string(), lib.string()});
  EXPECT_EQ(r.status, 1) << r.err;  // the collision would fail
  EXPECT_EQ(Tree(lib), before);
  EXPECT_FALSE(fs::exists(TestDir() / "r.jsonl"));
  const std::string l = lib.string() + "/";
  for (const std::string& line :
       {"not audio  " + l + "a.cue\n", "convert    " + l + "a.flac -> " + l + "a.mp3\n",
        "convert    " + l + "b.flac -> " + l + "b.mp3\n",
        "collides   " + l + "b.ogg -> " + l + "b.mp3 (written from " + l + "b.flac)\n",
        "not audio  " + l + "cover.jpg\n",
        "skip       " + l + "done.flac (" + l + "done.mp3 exists)\n",
        "not audio  " + l + "done.mp3\n",
        std::string("dry run: 2 to convert, 0 to copy, 1 skipped, 3 not audio, 1 failing; nothing "
                    "written\n")})
    EXPECT_NE(r.out.find(line), std::string::npos) << line << "in\n" << r.out;
  r = Cli({"--dry-run", "-t", "mp3", "--copy-other", "-o", out.string(), (lib / "a.flac").string(),
           (lib / "a.cue").string()});
  EXPECT_EQ(r.status, 1);  // a.cue, named, is no audio
  EXPECT_FALSE(fs::exists(out));
}

// --report writes a JSON line for each input as its result comes; after an interrupt the file
// holds whole lines only, one for every input, and parses.
TEST(WavroCli, TheReportParsesAfterAnInterrupt) {
  if (Shell("command -v python3 >/dev/null") != 0) GTEST_SKIP() << "no python3 to parse JSON";
  const fs::path lib = TestDir() / "reported";
  MakeTone(lib / "1 quick.flac", 0.3);
  std::ofstream(lib / "2 notes.txt") << "notes";
  MakeTone(lib / "3 long.flac", 90);
  MakeTone(lib / "4 later.flac", 0.3);
  const fs::path report = TestDir() / "report.jsonl";
  const Background run = Start({"-t", "mp3", "-j", "1", "--report", report.string(), lib.string()});
  ASSERT_TRUE(WaitFor(
      [&] {
        const auto parts = PartFiles(lib);
        return parts.size() == 1 && parts[0].filename().string().rfind(".3 long", 0) == 0;
      },
      60));
  // the first two results are in the file while the run goes on
  const std::string early = ReadFile(report);
  EXPECT_EQ(std::count(early.begin(), early.end(), '\n'), 2) << early;
  ::kill(run.pid, SIGINT);
  EXPECT_EQ(run.Wait(), 130);
  const fs::path parsed = TestDir() / "parsed.txt";
  ASSERT_EQ(Shell("python3 -c 'import json,sys\n"
                  "for l in open(sys.argv[1]):\n"
                  "  o = json.loads(l)\n"
                  "  print(o[\"input\"].rsplit(\"/\", 1)[1], o[\"status\"], o[\"error\"],"
                  " o[\"output_bytes\"] is not None, o[\"input_seconds\"])' " +
                  Quote(report.string()) + " >" + Quote(parsed.string())),
            0)
      << ReadFile(report);
  EXPECT_EQ(ReadFile(parsed),
            "1 quick.flac converted 0 True 0.3\n"
            "2 notes.txt not-audio 0 False None\n"
            "3 long.flac interrupted 0 False 90.0\n"
            "4 later.flac interrupted 0 False None\n");
}

TEST(WavroCli, TwoInputsOfOneOutputAreReportedAndTheFirstOutputIsKept) {
  const fs::path dir = TestDir() / "collide";
  MakeTone(dir / "song.flac", 1.0);
  MakeTone(dir / "song.ogg", 0.5);
  const CliRun r = Cli({"-t", "mp3", "-j", "2", dir.string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("song.ogg: not converted: " + (dir / "song.flac").string() +
                       " is converted to the same file " + (dir / "song.mp3").string()),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.out.find("song.ogg ->"), std::string::npos) << r.out;
  EXPECT_EQ(Decode(dir / "song.mp3").size(), 44100u * 2);  // the FLAC's second
}

TEST(WavroCli, OutputFileCases) {
  const fs::path in = MakeTone(TestDir() / "o/in.flac", 0.3);
  const fs::path other = MakeTone(TestDir() / "o/other.flac", 0.3);
  // one input: the missing folders are made, the type's extension replaces the given one
  const fs::path deep = TestDir() / "o/new/deeper/x.wav";
  CliRun r = Cli({"-t", "mp3", "-o", deep.string(), in.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::exists(TestDir() / "o/new/deeper/x.mp3"));
  const std::string note = "writing " + (TestDir() / "o/new/deeper/x.mp3").string() +
                           ": the output type's extension replaces the one given";
  EXPECT_NE(r.err.find(note), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find(note), r.err.rfind(note));  // once
  // several inputs and a file name: a usage error, no folder of that name
  r = Cli({"-t", "mp3", "-o", (TestDir() / "o/many.mp3").string(), in.string(), other.string()});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("many.mp3 names a file"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(TestDir() / "o/many.mp3"));
  // a folder name with a slash is still a folder
  r = Cli({"-t", "mp3", "-o", (TestDir() / "o/many.mp3/").string(), in.string(), other.string()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::exists(TestDir() / "o/many.mp3/other.mp3"));
  // an output name near the file system's limit of 255 bytes (a long title in Japanese) is
  // written like any other, and only under its own name
  std::string title;
  while (title.size() < 240) title += "交響曲";
  const fs::path longIn = MakeTone(TestDir() / "o/long" / (title + "abcd.flac"), 0.3);
  r = Cli({"-t", "mp3", longIn.string()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::exists(TestDir() / "o/long" / (title + "abcd.mp3")));
  EXPECT_EQ(std::distance(fs::directory_iterator(TestDir() / "o/long"), fs::directory_iterator()),
            2);
}

TEST(WavroCli, AnUnreadableFolderIsAFailure) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every folder";
  const fs::path dir = TestDir() / "locked";
  fs::create_directories(dir);
  MakeTone(TestDir() / "fine.flac", 0.2);
  fs::permissions(dir, fs::perms::none);
  const CliRun r = Cli({"-t", "wav", dir.string(), (TestDir() / "fine.flac").string()});
  fs::permissions(dir, fs::perms::owner_all);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("cannot read the folder " + dir.string() + ": Permission denied"),
            std::string::npos)
      << r.err;
  EXPECT_TRUE(fs::exists(TestDir() / "fine.wav"));
}

TEST(WavroCli, NamesThatAreNotUtf8OpenByTheirBytes) {
  const fs::path dir = TestDir() / "legacy";
  const std::string latin1 = "caf\xE9";             // café in Latin-1
  const std::string shiftJis = "\x93\xFA\x96\x7B";  // 日本 in Shift-JIS
  const fs::path tone = MakeTone(dir / "tone.flac", 0.3);
  fs::rename(tone, dir / (latin1 + ".flac"));
  fs::copy_file(dir / (latin1 + ".flac"), dir / (shiftJis + ".flac"));

  CliRun r = Cli({"-t", "wma", dir.string()});  // found in a listing
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("2 converted"), std::string::npos) << r.out;
  r = Cli({"-t", "mp3", (dir / (shiftJis + ".flac")).string()});  // named
  ASSERT_EQ(r.status, 0) << r.err;
  for (const std::string& out : {latin1 + ".wma", shiftJis + ".wma", shiftJis + ".mp3"}) {
    ASSERT_TRUE(fs::exists(dir / out)) << out;
    EXPECT_FALSE(Decode(dir / out).empty()) << out;
  }
}

}  // namespace

// The worker processes of a running wavro-cli.
std::vector<pid_t> Workers(pid_t parent) {
  std::vector<pid_t> pids;
  std::ifstream in("/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) +
                   "/children");
  for (pid_t pid = 0; in >> pid;) pids.push_back(pid);
  return pids;
}

// Another user who can write in the output's folder swaps the temporary name for a link while
// the conversion runs: what the link points at stays as it was, and the output is the audio,
// with the old output's permissions but never its special bits.
TEST(WavroCli, ATemporaryNameSwappedForALinkIsNotFollowed) {
  const fs::path src = TestDir() / "swap";
  const fs::path in = MakeTone(src / "a.flac", 60);
  const fs::path out = src / "a.mp3";
  std::ofstream(out) << "an older output";
  fs::permissions(out, static_cast<fs::perms>(06754));
  const fs::path victim = TestDir() / "victim";
  fs::create_directories(victim);
  std::ofstream(victim / "a.mp3") << "secret";
  fs::permissions(victim / "a.mp3", static_cast<fs::perms>(0600));
  fs::permissions(victim, static_cast<fs::perms>(0700));

  const Background run = Start({"-t", "mp3", in.string()});
  ASSERT_TRUE(WaitFor([&] { return PartFiles(src).size() == 1; }, 60));
  const fs::path part = PartFiles(src).front();
  fs::rename(part, src / "moved");
  fs::create_directory_symlink(victim, part);
  EXPECT_EQ(run.Wait(), 0) << ReadFile(run.err);

  EXPECT_EQ(fs::status(victim).permissions(), static_cast<fs::perms>(0700));
  EXPECT_EQ(fs::status(victim / "a.mp3").permissions(), static_cast<fs::perms>(0600));
  EXPECT_EQ(ReadFile(victim / "a.mp3"), "secret");
  ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(out)));
  EXPECT_EQ(fs::status(out).permissions(), static_cast<fs::perms>(0754));
  EXPECT_NEAR(static_cast<double>(Decode(out).size()), 60.0 * 44100 * 2, 4096);
}

// A worker ended by someone else's signal fails its file with a line and the run's status, and
// leaves no temporary output behind; the other files are converted.
TEST(WavroCli, AWorkerEndedByASignalFailsItsFile) {
  for (int sig : {SIGTERM, SIGKILL}) {
    SCOPED_TRACE(sig);
    const fs::path src = TestDir() / ("worker-" + std::to_string(sig));
    MakeTone(src / "t1.flac", 60);
    MakeTone(src / "t2.flac", 60);
    MakeTone(src / "t3.flac", 0.5);
    const Background run = Start({"-t", "mp3", "-j", "2", src.string()});
    ASSERT_TRUE(WaitFor([&] { return PartFiles(src).size() == 2; }, 60));
    const std::vector<pid_t> workers = Workers(run.pid);
    ASSERT_EQ(workers.size(), 2u);
    ::kill(workers[0], sig);
    EXPECT_EQ(run.Wait(), 1);
    EXPECT_TRUE(PartFiles(src).empty());
    EXPECT_TRUE(fs::exists(src / "t3.mp3"));
    EXPECT_NE(fs::exists(src / "t1.mp3"), fs::exists(src / "t2.mp3"));
    const std::string lost = fs::exists(src / "t1.mp3") ? "t2.flac" : "t1.flac";
    const std::string err = ReadFile(run.err);
    EXPECT_NE(err.find(lost + ": "), std::string::npos) << err;
    EXPECT_NE(ReadFile(run.out).find("2 converted, 1 failed"), std::string::npos)
        << ReadFile(run.out);
  }
}

namespace {

// A 1 kHz tone at the same level on both channels: it measures its peak level in LUFS.
void MakeLevel(const fs::path& path, double dbfs, double seconds) {
  fs::create_directories(path.parent_path());
  const std::string a = "pow(10\\," + std::to_string(dbfs) + "/20)*sin(2*PI*1000*t)";
  ASSERT_TRUE(wavro::test::RunFfmpeg(
      "-f lavfi -i " + Quote("aevalsrc=" + a + "|" + a + ":s=48000:d=" + std::to_string(seconds)) +
      " -c:a pcm_s16le " + Quote(path.string())));
}

// A ReplayGain field as ffprobe shows it (container or stream tags, any case); nan without one.
double GainField(const fs::path& file, const std::string& name) {
  const std::string probe = wavro::test::RunFfprobe(
      "-show_entries format_tags:stream_tags -of default=nw=1", file.string());
  std::string lower = probe, key = "tag:" + name + "=";
  for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  for (char& ch : key) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  const std::size_t at = lower.find(key);
  return at == std::string::npos ? std::nan("") : std::atof(probe.c_str() + at + key.size());
}

// Three tracks at -14, -20 and -26 LUFS make one album: each output carries its own track gain
// and the one album gain, in every output type, measured while converting whatever -j says.
TEST(WavroCli, ReplayGainTagsForTracksAndTheirAlbum) {
  const fs::path album = TestDir() / "album";
  const double levels[] = {-14, -20, -26};
  for (const double l : levels)
    MakeLevel(album / ("t" + std::to_string(-static_cast<int>(l)) + ".wav"), l, 4);
  // Energy mean of the three: the album's integrated loudness.
  const double albumLufs =
      10 * std::log10((std::pow(10, -1.4) + std::pow(10, -2.0) + std::pow(10, -2.6)) / 3);
  struct Case {
    const char* type;
    const char* ext;
    const char* jobs;
  };
  for (const Case c :
       {Case{"wav", ".wav", "1"}, Case{"mp3", ".mp3", "3"}, Case{"wma", ".wma", "2"},
        Case{"l3wav", ".wav", "1"}, Case{"flac", ".flac", "3"}, Case{"aac", ".m4a", "1"},
        Case{"alac", ".m4a", "2"}, Case{"vorbis", ".ogg", "3"}, Case{"opus", ".opus", "2"}}) {
    SCOPED_TRACE(c.type);
    const fs::path out = TestDir() / (std::string("rg-") + c.type);
    const CliRun r = Cli(
        {"-t", c.type, "-j", c.jobs, "--replaygain", "album", "-o", out.string(), album.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("album "), std::string::npos) << r.out;
    for (const double l : levels) {
      const fs::path file = out / ("t" + std::to_string(-static_cast<int>(l)) + c.ext);
      if (std::string(c.type) == "opus") {
        // Opus players read Q7.8 gains relative to -23 LUFS, and no ReplayGain fields.
        EXPECT_NEAR(GainField(file, "R128_TRACK_GAIN"), (-23 - l) * 256, 3) << file;
        EXPECT_NEAR(GainField(file, "R128_ALBUM_GAIN"), (-23 - albumLufs) * 256, 3) << file;
        EXPECT_TRUE(std::isnan(GainField(file, "REPLAYGAIN_TRACK_GAIN"))) << file;
        continue;
      }
      EXPECT_NEAR(GainField(file, "REPLAYGAIN_TRACK_GAIN"), -18 - l, 0.05) << file;
      EXPECT_NEAR(GainField(file, "REPLAYGAIN_ALBUM_GAIN"), -18 - albumLufs, 0.05) << file;
      EXPECT_NEAR(GainField(file, "REPLAYGAIN_ALBUM_PEAK"), std::pow(10, -14 / 20.0), 0.01) << file;
    }
  }
  // Track gains alone, and nothing left from an earlier album in the source's own tags.
  const CliRun r = Cli({"-t", "mp3", "--replaygain", "track", "-o",
                        (TestDir() / "rg-track").string(), album.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NEAR(GainField(TestDir() / "rg-track" / "t20.mp3", "REPLAYGAIN_TRACK_GAIN"), 2, 0.05);
  EXPECT_TRUE(std::isnan(GainField(TestDir() / "rg-track" / "t20.mp3", "REPLAYGAIN_ALBUM_GAIN")));
}

// Normalising measures each input first and scales it to the target, keeping its true peak under
// -1 dBTP; by album, one gain keeps the tracks' levels apart as they were.
TEST(WavroCli, NormalizeMeetsTheTargetUnderTheTruePeakCeiling) {
  const fs::path in = TestDir() / "norm";
  fs::create_directories(in);
  ASSERT_TRUE(wavro::test::RunFfmpeg(
      "-f lavfi -i " +
      Quote(
          "aevalsrc=0.9*sin(2*PI*440*t)*(0.5+0.5*sin(2*PI*2*t))|0.9*sin(2*PI*660*t):s=44100:d=10") +
      " -c:a pcm_s16le " + Quote((in / "loud.wav").string())));
  ASSERT_TRUE(wavro::test::RunFfmpeg(
      "-f lavfi -i " + Quote("anoisesrc=d=10:c=pink:a=0.02:s=44100,pan=stereo|c0=c0|c1=c0") +
      " -c:a pcm_s16le " + Quote((in / "quiet.wav").string())));
  // Quiet, with short loud bursts: the gain that would reach -16 LUFS is lowered at the ceiling.
  ASSERT_TRUE(wavro::test::RunFfmpeg("-f lavfi -i " +
                                     Quote("aevalsrc=0.01*sin(2*PI*500*t)+0.9*lt(mod(t\\,1)\\,0."
                                           "0005)*sin(2*PI*3000*t):s=44100:d=10") +
                                     " -ac 2 -c:a pcm_s16le " +
                                     Quote((in / "spiky.wav").string())));
  const fs::path out = TestDir() / "norm-out";
  const CliRun r = Cli({"-t", "wav", "--normalize", "-16", "--report",
                        (TestDir() / "r.jsonl").string(), "-o", out.string(), in.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char* name : {"loud.wav", "quiet.wav"}) {
    const wavro::test::LoudnessReading m =
        wavro::test::MeasureLoudnessWithFfmpeg((out / name).string());
    ASSERT_TRUE(m.ok) << name;
    EXPECT_NEAR(m.integrated, -16, 0.2) << name;
    EXPECT_LE(m.truePeak, -1.0 + 0.05) << name;
  }
  const wavro::test::LoudnessReading spiky =
      wavro::test::MeasureLoudnessWithFfmpeg((out / "spiky.wav").string());
  EXPECT_LE(spiky.truePeak, -1.0 + 0.1);
  EXPECT_LT(spiky.integrated, -20);
  EXPECT_NE(r.out.find("limited"), std::string::npos) << r.out;
  EXPECT_NE(ReadFile(TestDir() / "r.jsonl").find("\"gain_limited\": true"), std::string::npos);

  // A type that keeps the source's channels is measured on them all, not on a stereo mix.
  const std::string surround =
      wavro::test::MakeAudio("surround.wav", wavro::test::kSurroundTone, "-c:a pcm_s16le");
  const CliRun f =
      Cli({"-t", "flac", "--normalize", "-16", "-o", (TestDir() / "s.flac").string(), surround});
  ASSERT_EQ(f.status, 0) << f.err;
  const wavro::test::LoudnessReading s51 =
      wavro::test::MeasureLoudnessWithFfmpeg((TestDir() / "s.flac").string());
  EXPECT_NEAR(s51.integrated, -16, 0.2);
  EXPECT_EQ(wavro::test::RunFfprobe("-show_entries stream=channels -of csv=p=0",
                                    (TestDir() / "s.flac").string()),
            "6\n");
  // So is a WAV target of all its channels, which is written from them too; a stereo one of any
  // width is the one mix of them, measured as it is written.
  for (const char* format : {"pcm:48000:24:6", "pcm:48000:16:2", "pcm:48000:24:2"}) {
    SCOPED_TRACE(format);
    const fs::path wav = TestDir() / "s.wav";
    const CliRun w = Cli(
        {"-t", "wav", "--wav-format", format, "--normalize", "-16", "-o", wav.string(), surround});
    ASSERT_EQ(w.status, 0) << w.err;
    const wavro::test::LoudnessReading m = wavro::test::MeasureLoudnessWithFfmpeg(wav.string());
    EXPECT_NEAR(m.integrated, -16, 0.2);
    EXPECT_LE(m.truePeak, -1.0 + 0.05);
    EXPECT_EQ(wavro::test::RunFfprobe("-show_entries stream=channels -of csv=p=0", wav.string()),
              std::string(format).back() == '6' ? "6\n" : "2\n");
  }

  // By album: three tracks 6 LU apart stay 6 LU apart; the loudest is brought down.
  const fs::path album = TestDir() / "album";
  for (const double l : {-14.0, -20.0, -26.0})
    MakeLevel(album / ("t" + std::to_string(-static_cast<int>(l)) + ".wav"), l, 4);
  const fs::path outAlbum = TestDir() / "album-out";
  const CliRun a =
      Cli({"-t", "wav", "-j", "3", "--normalize-album", "-o", outAlbum.string(), album.string()});
  ASSERT_EQ(a.status, 0) << a.err;
  double measured[3];
  int k = 0;
  for (const char* name : {"t14.wav", "t20.wav", "t26.wav"}) {
    const auto m = wavro::test::MeasureLoudnessWithFfmpeg((outAlbum / name).string());
    ASSERT_TRUE(m.ok) << name;
    measured[k++] = m.integrated;
  }
  EXPECT_NEAR(measured[0] - measured[1], 6, 0.1 + 0.1);
  EXPECT_NEAR(measured[1] - measured[2], 6, 0.1 + 0.1);
  // The album reaches -16 LUFS as a whole: its loudest track sits 1.6 LU above.
  EXPECT_NEAR(
      measured[0],
      -16 + (-14 -
             (10 * std::log10((std::pow(10, -1.4) + std::pow(10, -2.0) + std::pow(10, -2.6)) / 3))),
      0.2);
}

}  // namespace
