// wavro-cli: converts files with the engine of Wavro, from scripts and terminals.

#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "cli/cliconverter.h"
#include "cli/cliloudness.h"
#include "cli/clioptions.h"
#include "cli/clireport.h"
#include "cli/clisignals.h"
#include "cli/clitasks.h"
#include "cli/progressview.h"
#include "cli/tempoutput.h"
#include "cli/workerpool.h"
#include "common/cinicreate.h"
#include "common/localtext.h"
#include "converter/control/errormessages.h"
#include "converter/control/outputtype.h"
#include "converter/encoding/systemprofilecount.h"
#include "foundation/pathfunctions.h"
#include "platform/acm/acmformats.h"
#include "platform/ffencode/audioencoder.h"
#include "platform/win/registry.h"

namespace {

std::string GetParentFolder(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash == 0 ? 1 : slash);
}

// Wavro's own settings: the same application name, so the stored record and output type are
// the ones the window uses.
constexpr const char* kSettingsApp = "Wavro";

std::string OneLine(std::string text) {
  // Messages of the error table have line breaks; a terminal line reads better without them.
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') continue;
    if (text[i] == '\n') {
      if (!out.empty() && out.back() != ' ') out += ' ';
      continue;
    }
    out += text[i];
  }
  return out;
}

// The codec manager's formats as --wav-format takes them: tag, name, rates, bits, channels.
void ListWavFormats() {
  std::printf("%-6s  %-10s  %-22s  %-5s  %-8s  %s\n", "TAG", "NAME", "CODEC", "BITS", "CHANNELS",
              "RATES (Hz)");
  for (const auto& t : wavro::acm::FormatTags()) {
    std::set<DWORD> rates;
    std::set<WORD> bits, channels;
    for (const auto& f : wavro::acm::FormatsOfTag(t.tag)) {
      rates.insert(f.wfx().nSamplesPerSec);
      bits.insert(f.wfx().wBitsPerSample);
      channels.insert(f.wfx().nChannels);
    }
    auto join = [](const auto& values) {
      std::string s;
      for (const auto v : values) s += (s.empty() ? "" : " ") + std::to_string(v);
      return s;
    };
    const bool pcm = t.tag == WAVE_FORMAT_PCM || t.tag == WAVE_FORMAT_EXTENSIBLE;
    // --wav-format names the extensible PCM as pcm, by its depth and channels.
    std::string name = t.tag == WAVE_FORMAT_EXTENSIBLE ? "pcm" : WavTagShortName(t.tag);
    if (name.empty()) name = "-";
    std::string bitText = join(bits);
    if (t.tag == WAVE_FORMAT_EXTENSIBLE) bitText = "16 24 32 32f";
    const std::string rateText = pcm ? "any from 1000 to 192000" : join(rates);
    std::printf("0x%04X  %-10s  %-22s  %-5s  %-8s  %s\n", static_cast<unsigned>(t.tag),
                name.c_str(), t.name.c_str(), bitText.c_str(),
                t.tag == WAVE_FORMAT_EXTENSIBLE ? "1-8" : join(channels).c_str(), rateText.c_str());
  }
}

// --dry-run: what the run would do with each input, in the order it would do it; nothing is
// written, no folder made. 1 when an input would fail, as the run would end.
int DryRun(const CliPlan& plan, const CliSettings& settings, const CliOptions& options) {
  int convert = 0, copy = 0, skip = 0, notAudio = 0, failing = 0;
  for (const auto& folder : plan.unreadable) {
    std::printf("fails      cannot read the folder %s\n", folder.c_str());
    ++failing;
  }
  for (const CliTask& t : plan.tasks) {
    const char* in = t.input.c_str();
    const char* out = t.finalOutput.c_str();
    if (!t.collidesWith.empty()) {
      std::printf("collides   %s -> %s (written from %s)\n", in, out, t.collidesWith.c_str());
      ++failing;
      continue;
    }
    const MediaFacts facts = t.notAudio ? MediaFacts{} : ProbeMedia(t.input);
    if (!facts.audio && t.listed) {
      if (options.copyOther && !t.output.empty() && !t.copyBlocked) {
        std::printf("copy       %s -> %s (not audio)\n", in, t.output.c_str());
        ++copy;
      } else {
        std::printf("not audio  %s\n", in);
      }
      ++notAudio;
      continue;
    }
    if (!facts.audio) {
      std::error_code missing;
      std::printf("fails      %s (%s)\n", in,
                  std::filesystem::exists(t.input, missing) ? "no audio FFmpeg can decode"
                                                            : "no such file");
      ++failing;
      continue;
    }
    std::error_code ec;
    if (settings.noOverwrite && std::filesystem::exists(t.finalOutput, ec)) {
      std::printf("skip       %s (%s exists)\n", in, out);
      ++skip;
    } else if (settings.keepSame && IsAlreadyOfType(facts, settings)) {
      std::printf("copy       %s -> %s (already of the type)\n", in, out);
      ++copy;
    } else {
      std::printf("convert    %s -> %s\n", in, out);
      ++convert;
    }
  }
  std::printf(
      "dry run: %d to convert, %d to copy, %d skipped, %d not audio, %d failing; nothing "
      "written\n",
      convert, copy, skip, notAudio, failing);
  return failing > 0 ? 1 : 0;
}

// The newer output types, with the encoder FFmpeg has for each.
void ListNewTypes() {
  struct Row {
    ffencode::Codec codec;
    const char* shape;
    const char* settings;
  };
  const Row rows[] = {
      {ffencode::Codec::Flac, "16 or 24 bits, 1-8 channels, the source's rate",
       "--flac-level 0-12 (5)"},
      {ffencode::Codec::Opus, "1-8 channels at 48000 Hz",
       "--opus-bitrate 6-512 (128), --opus-vbr on|off (on)"},
      {ffencode::Codec::Aac, "1-8 channels, 7350-96000 Hz", "--aac-bitrate 8-512 (192)"},
      {ffencode::Codec::Vorbis, "1-8 channels, the source's rate", "--vorbis-quality -1-10 (5)"},
      {ffencode::Codec::Alac, "16 or 24 bits, 1-8 channels, the source's rate", ""},
  };
  std::printf("\n%-7s  %-5s  %-11s  %-47s  %s\n", "TYPE", "EXT", "ENCODER", "OUTPUT", "SETTINGS");
  for (const Row& r : rows) {
    const ffencode::CodecInfo& info = ffencode::InfoOf(r.codec);
    std::string encoder = ffencode::EncoderNameOf(r.codec);
    if (encoder.empty()) encoder = "(missing)";
    std::printf("%-7s  %-5s  %-11s  %-47s  %s\n", info.name, info.extension, encoder.c_str(),
                r.shape, r.settings);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // A reader of the messages that goes away (| head) must not end the batch (SIGPIPE is ignored);
  // an interrupt stops the conversions in flight and removes what they had written.
  InstallInterruptHandlers();
  const std::vector<std::string> args(argv + 1, argv + argc);
  const CliParseResult parsed = ParseCommandLine(args);
  if (!parsed.error.empty()) {
    std::fprintf(stderr, "wavro-cli: %s\n%s\n", parsed.error.c_str(), UsageLine().c_str());
    return 2;
  }
  CliOptions options = parsed.options;
  if (options.help) {
    std::fputs(HelpText().c_str(), stdout);
    return 0;
  }
  if (options.version) {
    std::printf("wavro-cli %s\n", WAVRO_VERSION);
    return 0;
  }
  if (options.listFormats) {
    ListWavFormats();
    ListNewTypes();
    return 0;
  }
  if (!options.filesFrom.empty()) {
    if (const std::string error = ReadInputListFile(options); !error.empty()) {
      std::fprintf(stderr, "wavro-cli: cannot read the list of inputs: %s\n", error.c_str());
      return 2;
    }
  }
  if (const auto& f = options.wavFormat) {
    if (!FindWavTarget(*f)) {
      std::fprintf(
          stderr,
          "wavro-cli: no codec offers format tag 0x%04X at %d Hz, %d%s bits, %d channel(s)\n%s\n",
          f->tag, f->rate, f->bits, f->isFloat ? "f" : "", f->channels, UsageLine().c_str());
      return 2;
    }
  }

  if (options.wmaSelect && *options.wmaSelect != 2) {
    const int count = WmaSystemProfileCount(*options.wmaSelect);
    if (static_cast<DWORD>(*options.wmaIndex) > static_cast<DWORD>(count)) {
      std::fprintf(stderr, "wavro-cli: there is no WMA profile v%d:%d (1 to %u)\n%s\n",
                   *options.wmaSelect == 0 ? 4 : 7, *options.wmaIndex, static_cast<unsigned>(count),
                   UsageLine().c_str());
      return 2;
    }
  }

  const ProfileStore store(GetRegistryRoot(), kSettingsApp);
  const ProfileStoreScope settingsStore(&store);
  CliSettings settings = ResolveSettings(options);
  if (FindOutputType(settings.type) == nullptr) {
    // Nothing would be written, and that would pass for success.
    std::fprintf(
        stderr,
        "wavro-cli: the stored output type %d is none of wav, l3wav, mp3, wma, flac, opus, "
        "aac, vorbis, alac; give -t\n%s\n",
        settings.type, UsageLine().c_str());
    return 2;
  }

  CliPlan plan = PlanTasks(options);
  if (!plan.error.empty()) {
    std::fprintf(stderr, "wavro-cli: %s\n%s\n", plan.error.c_str(), UsageLine().c_str());
    return 2;
  }
  if (!options.nameTemplate.empty()) NameFromTags(plan, options.nameTemplate, settings.type);
  ResolveOutputs(plan, settings.type);
  if (options.copyOther) {
    // A copy never takes the place of an output of the run.
    std::set<std::string> outputs;
    for (const auto& t : plan.tasks)
      if (!t.notAudio) outputs.insert(t.outputKey);
    for (auto& t : plan.tasks)
      if (t.listed && !t.output.empty()) t.copyBlocked = outputs.count(FileKey(t.output)) != 0;
  }
  const std::vector<CliTask>& tasks = plan.tasks;
  if (tasks.empty() && plan.unreadable.empty()) {
    std::fprintf(stderr, "wavro-cli: no files to convert\n");
    return 0;
  }
  if (options.dryRun) return DryRun(plan, settings, options);
  CliReport report;
  if (!options.report.empty()) {
    if (const std::string error = report.Open(options.report); !error.empty()) {
      std::fprintf(stderr, "wavro-cli: cannot write the report: %s\n", error.c_str());
      return 2;
    }
  }
  // -o out.wav with -t mp3 writes out.mp3: said once, not left to be found.
  if (tasks.size() == 1 && !tasks[0].listed && !options.output.empty() &&
      !tasks[0].output.empty() && tasks[0].finalOutput != tasks[0].output &&
      GetPathWithoutExt(tasks[0].output) != tasks[0].output &&
      GetPathWithoutExt(tasks[0].finalOutput) == GetPathWithoutExt(tasks[0].output))
    std::fprintf(stderr,
                 "wavro-cli: writing %s: the output type's extension replaces the one given\n",
                 tasks[0].finalOutput.c_str());

  const bool japanese = IsJapanese();
  // What a killed run left in the output folders: the temporary files whose writer is gone.
  {
    std::set<std::string> folders;
    for (const auto& t : tasks) {
      const std::string folder = GetParentFolder(t.finalOutput);
      if (folders.insert(folder).second) {
        if (const int n = RemoveStaleTemporaryOutputs(folder); n > 0)
          std::printf(japanese ? "中断された実行の一時ファイル %d 個を %s から削除しました\n"
                               : "removed %d temporary file(s) of a stopped run in %s\n",
                      n, folder.empty() ? "." : folder.c_str());
      }
    }
  }

  std::vector<std::string> inputs;
  for (const auto& t : tasks) inputs.push_back(t.input);

  ProgressView view(inputs, ::isatty(STDOUT_FILENO) != 0, japanese, stdout, stderr);

  int jobs = options.jobs;
  if (jobs <= 0) jobs = DefaultJobs();
  // A file converting alone decodes on every processor its codec can use; files converting side
  // by side have one each.
  settings.decodeThreads = jobs > 1 && tasks.size() > 1 ? 1 : 0;

  // One engine per process, made on first use: in a worker it is the worker's own.
  std::unique_ptr<CliConverter> converter;
  // Albums: which tasks make one, for an album's gain.
  const bool albums = settings.replayGain == GainScope::Album || settings.normalizeAlbum;
  std::vector<std::string> albumKeys(tasks.size());
  if (albums)
    for (size_t i = 0; i < tasks.size(); ++i)
      albumKeys[i] = AlbumKey(tasks[i], settings.albumByTag);

  // A normalised run measures every input first (one decode more, no encode), so that an album's
  // gain is known before its first track is written; the conversions then apply the gains.
  std::vector<TaskGain> gains(tasks.size());
  std::vector<TaskLoudness> measures(tasks.size());
  if (settings.normalize) {
    PoolEvents measuring;
    measuring.finished = [&](size_t i, const TaskOutcome& o) { measures[i] = o.loudness; };
    measuring.stopping = [] { return InterruptSignal() != 0; };
    if (view.Interactive())
      std::fprintf(stderr, "measuring the loudness of %zu file(s)...\n", tasks.size());
    RunTasks(
        tasks.size(), jobs,
        [&](size_t i, ProgressSink& sink) {
          if (!converter) converter = std::make_unique<CliConverter>(settings);
          return converter->Measure(tasks[i], sink);
        },
        measuring, [](size_t, size_t) { return false; });
    gains = NormalizationGains(measures, albumKeys, *settings.normalize, settings.normalizeAlbum);
  }

  // ReplayGain by album: once an album's last track is done, its outputs get the album's fields.
  std::map<std::string, size_t> albumLeft;
  std::vector<TaskOutcome> albumTracks(tasks.size());
  if (settings.replayGain == GainScope::Album)
    for (size_t i = 0; i < tasks.size(); ++i)
      if (!tasks[i].notAudio) ++albumLeft[albumKeys[i]];
  auto albumTrackDone = [&](size_t i, const TaskOutcome& o) {
    if (settings.replayGain != GainScope::Album || tasks[i].notAudio) return;
    albumTracks[i] = o;
    if (--albumLeft[albumKeys[i]] > 0) return;
    std::vector<size_t> members;
    std::vector<const TaskLoudness*> measured;
    for (size_t k = 0; k < tasks.size(); ++k)
      if (albumKeys[k] == albumKeys[i] && !tasks[k].notAudio && albumTracks[k].loudness.measured &&
          albumTracks[k].error == 0 && albumTracks[k].failure.empty() &&
          !albumTracks[k].interrupted) {
        members.push_back(k);
        measured.push_back(&albumTracks[k].loudness);
      }
    const TaskLoudness album = AlbumLoudness(measured);
    for (const size_t k : members) {
      std::string detail;
      if (!WriteAlbumReplayGain(albumTracks[k].output, settings.type, albumTracks[k].loudness,
                                album, detail))
        view.Failed("wavro-cli: " + detail);
    }
    if (!members.empty()) view.Note(AlbumNote(album, albumKeys[i], members.size()));
  };

  auto run = [&](size_t i, ProgressSink& sink) {
    if (!tasks[i].collidesWith.empty()) {
      // The first task's output is kept; this one would replace it.
      TaskOutcome o;
      o.output = tasks[i].finalOutput;
      o.failure = "not converted: " + tasks[i].collidesWith + " is converted to the same file " +
                  tasks[i].finalOutput;
      return o;
    }
    if (!converter) converter = std::make_unique<CliConverter>(settings);
    TaskOutcome o = converter->Convert(tasks[i], sink, gains[i].gainDb, gains[i].limited);
    // Without ReplayGain nothing was measured while converting: the file's loudness is its first
    // pass's with the gain applied.
    if (gains[i].gainDb && !o.loudness.measured && o.error == 0) {
      o.loudness = Normalized(measures[i], *gains[i].gainDb, gains[i].limited);
    }
    return o;
  };

  using Clock = std::chrono::steady_clock;
  std::vector<Clock::time_point> began(tasks.size());
  std::vector<bool> reported(tasks.size(), false);
  auto spent = [&](size_t i) {
    return std::chrono::duration<double>(Clock::now() - began[i]).count();
  };
  PoolEvents events;
  events.started = [&](size_t i) {
    began[i] = Clock::now();
    view.Started(i);
  };
  events.progress = [&](size_t i, const TaskProgress& p) { view.Progress(i, p); };
  events.warning = [&](size_t i, const std::string& w) { view.Warning(i, OneLine(w)); };
  events.finished = [&](size_t i, const TaskOutcome& o) {
    const std::string message = OneLine(GetErrorMessage(o.error));
    report.Add(tasks[i].input, o, message, spent(i));
    reported[i] = true;
    view.Finished(i, o, message);
    albumTrackDone(i, o);
  };
  events.lost = [&](size_t i, const std::string& why) {
    report.AddFailure(tasks[i].input, why);
    reported[i] = true;
    view.Lost(i, why);
    albumTrackDone(i, TaskOutcome{});
  };
  events.tick = [&]() { view.Tick(); };
  events.stopping = [] { return InterruptSignal() != 0; };

  // Two tasks that write the same file, or one that reads what the other writes, keep the
  // order of the list, as one after another would.
  for (const auto& folder : plan.unreadable) {
    view.Failed("wavro-cli: cannot read the folder " + folder);
    report.AddFailure(folder, "cannot read the folder");
  }
  RunTasks(tasks.size(), jobs, run, events,
           [&tasks](size_t a, size_t b) { return TasksConflict(tasks[a], tasks[b]); });
  view.Close();
  converter.reset();
  if (const int sig = InterruptSignal()) {
    // Every input has its line: what the interrupt kept from starting too.
    for (size_t i = 0; i < tasks.size(); ++i)
      if (!reported[i]) {
        TaskOutcome o;
        o.interrupted = true;
        report.Add(tasks[i].input, o, "not started", -1);
      }
    view.Interrupted(SignalName(sig));
    return 128 + sig;
  }
  return view.Failures() > 0 ? 1 : 0;
}
