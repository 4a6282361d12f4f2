#include "cli/cliconverter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "cli/cliloudness.h"
#include "cli/clisignals.h"
#include "cli/privateoutput.h"
#include "common/cinicreate.h"
#include "common/localtext.h"
#include "converter/control/cconversionjob.h"
#include "converter/control/cheadlesshost.h"
#include "converter/control/cjobadapters.h"
#include "converter/control/cjobencoder.h"
#include "converter/control/cprogramparts.h"
#include "converter/control/errormessages.h"
#include "converter/decoding/cdecdshowaudio.h"
#include "converter/encoding/cencgogo.h"
#include "converter/encoding/loudnessgain.h"
#include "foundation/fileidentity.h"
#include "platform/acm/acmchoose.h"
#include "platform/acm/acmformats.h"
#include "platform/ffmpeg/sharedopenscope.h"
#include "platform/tags/mediatags.h"
#include "platform/win/diaglog.h"

namespace fs = std::filesystem;

std::optional<wavro::acm::FormatRecord> FindWavTarget(const WavFormatSpec& f) {
  if (f.tag == WAVE_FORMAT_PCM && (f.bits > 16 || f.channels > 2 || f.isFloat)) {
    // The extensible record; it holds 16 bits at the least.
    if (f.rate > 192000 ||
        (f.isFloat ? f.bits != 32 : f.bits != 16 && f.bits != 24 && f.bits != 32))
      return std::nullopt;
    auto wide = wavro::acm::MakeExtensible(static_cast<DWORD>(f.rate), static_cast<WORD>(f.bits),
                                           static_cast<WORD>(f.channels), f.isFloat);
    if (wavro::acm::IsUsableWide(wide.wfx(), wide.size())) return wide;
    return std::nullopt;
  }
  if (f.tag == WAVE_FORMAT_PCM) {
    // The decoder gives any rate; the chooser's list has only the usual ones.
    auto pcm = wavro::acm::MakePcm(static_cast<DWORD>(f.rate), static_cast<WORD>(f.bits),
                                   static_cast<WORD>(f.channels));
    if (wavro::acm::IsUsablePcm(pcm.wfx())) return pcm;
    return std::nullopt;
  }
  return wavro::acm::FindFormat(static_cast<WORD>(f.tag), static_cast<DWORD>(f.rate),
                                static_cast<WORD>(f.bits), static_cast<WORD>(f.channels));
}

CliSettings ResolveSettings(const CliOptions& o) {
  CliSettings s;
  s.type = o.type ? *o.type : ProfileGetInt("data", "Audio", 0);
  CAudioInfo& r = s.record;  // loaded from the stored settings; a copy never saves
  if (o.mp3Mode) r.EncType = *o.mp3Mode;
  if (o.mp3Bitrate) r.cbr_bps = *o.mp3Bitrate;
  if (o.mp3VbrQuality) {
    r.vbr = 1;
    r.Qual = *o.mp3VbrQuality;
  }
  if (o.mp3VbrBitrate) r.vbr_bps = *o.mp3VbrBitrate;
  if (o.wmaSelect) {
    r.wmaSelect = *o.wmaSelect;
    if (*o.wmaSelect == 0) r.wma4 = *o.wmaIndex;
    if (*o.wmaSelect == 1) r.wma7 = *o.wmaIndex;
    if (*o.wmaSelect == 2) r.wmaPRX = o.wmaPrx;
  }
  if (o.wmaTwoPass) r.wma2Pass = 1;
  if (o.volume) r.VOL = *o.volume;
  s.mp3WholeRange = o.mp3VbrQuality && !o.mp3VbrBitrate;
  s.strict = o.strict;
  s.keepSame = o.keepSame;
  s.copyOther = o.copyOther;
  CFormatSettings& f = s.formats;  // loaded from the stored settings; never saved here
  const CliFormatOptions& c = o.formats;
  if (c.flacLevel) f.flacLevel = *c.flacLevel;
  if (c.opusKbps) f.opusKbps = *c.opusKbps;
  if (c.opusVbr) f.opusVbr = *c.opusVbr;
  if (c.aacKbps) f.aacKbps = *c.aacKbps;
  if (c.vorbisQuality) f.vorbisQuality = *c.vorbisQuality;
  if (c.channels) f.channels = *c.channels;
  if (c.rate) f.rate = *c.rate;
  if (c.bits) f.bits = *c.bits;
  s.wavFormat = o.wavFormat;
  s.noOverwrite = o.noOverwrite;
  s.tags = !o.noTags;
  s.replayGain = o.replayGain;
  s.albumByTag = o.albumByTag;
  s.normalize = o.normalize;
  s.normalizeAlbum = o.normalizeAlbum;
  // A normalised file takes its gain in place of the volume.
  if (s.normalize) r.VOL = 100;
  return s;
}

namespace {

// Counts the PCM that passes, so the caller learns how much audio a conversion covered. The
// second pass of a two-pass conversion opens the decoder again and counts afresh.
class CountingDecoder : public CDecAudio {
 public:
  CountingDecoder(std::unique_ptr<CDecAudio> inner, double* seconds, WAVEFORMATEX* format)
      : inner_(std::move(inner)), seconds_(seconds), format_(format) {}
  int GetProgress() override { return inner_->GetProgress(); }
  int Read(BYTE** block, int maxBytes) override {
    const int n = inner_->Read(block, maxBytes);
    if (n > 0) {
      bytes_ += static_cast<std::uint64_t>(n);
      if (const WAVEFORMATEX* f = inner_->GetFormat(); f && f->nAvgBytesPerSec)
        *seconds_ = static_cast<double>(bytes_) / f->nAvgBytesPerSec;
    }
    return n;
  }
  void Close() override { inner_->Close(); }
  int Open(LPCSTR path) override {
    bytes_ = 0;
    *seconds_ = 0;
    const int result = inner_->Open(path);
    if (const WAVEFORMATEX* f = result == 0 ? inner_->GetFormat() : nullptr) *format_ = *f;
    return result;
  }
  WAVEFORMATEX* GetFormat() override { return inner_->GetFormat(); }

 private:
  std::unique_ptr<CDecAudio> inner_;
  double* seconds_;
  WAVEFORMATEX* format_;
  std::uint64_t bytes_ = 0;
};

}  // namespace

// The job's output-path step for a command line: every output is written to a unique temporary
// file beside it and renamed over it only once the conversion has succeeded, so no half-written
// file ever carries an output's name (and a later -n run does not take it for done).
class CliHost : public CHeadlessHost {
 public:
  std::string OutputFileFor(const std::string& output) override {
    detail_.clear();
    // Said before the temporary output exists, so that a process killed at any moment after
    // leaves its parent the folder to clean.
    if (writing_) {
      const fs::path target(output);
      writing_(target.has_parent_path() ? target.parent_path().string() : std::string("."));
    }
    if (!temp_.Create(output, detail_)) {
      // A path nobody can create: the encoder fails as well.
      return "/dev/null/" + fs::path(output).filename().string();
    }
    SetInFlightOutput(temp_.DirFd(), temp_.FileName().c_str(), temp_.ParentFd(),
                      temp_.DirName().c_str());
    return temp_.WritePath();
  }

  int OutputClosed(const std::string& output, const std::string& written, OutputEnd end) override {
    if (written == output) return 0;
    const bool complete = end == OutputEnd::Complete;
    int result = 0;
    // A finished file the run does not take (a short input under --strict) keeps no name.
    rejected_.clear();
    if (complete && result == 0 && accept_ && !accept_(rejected_)) {
      ClearInFlightOutput();
      temp_.Discard();
      return 0;
    }
    // Which input it was made from, so that a later run of the folder knows it for its own
    // output; a file system without extended attributes keeps no mark, and the file then counts
    // as the user's.
    if (complete && result == 0) {
      const std::string source = fs::path(input_).filename().string();
      ::setxattr(written.c_str(), kSourceMark, source.data(), source.size(), 0);
    }
    if (complete && result == 0 && !temp_.Commit(detail_)) result = kErrorCannotCreateOutput;
    ClearInFlightOutput();
    temp_.Discard();
    return result;
  }

  // Asked before a finished output takes its name; false with the reason keeps it from it.
  void SetAcceptHandler(std::function<bool(std::string&)> accept) { accept_ = std::move(accept); }
  // Why the last finished output was not taken; empty when it was.
  const std::string& Rejected() const { return rejected_; }

  // Told the folder of each output as its writing begins.
  void SetWritingHandler(std::function<void(const std::string&)> writing) {
    writing_ = std::move(writing);
  }

  // The input of the conversion about to run, whose tags and name the output gets.
  void SetInput(const std::string& input) { input_ = input; }
  // The system's reason for the last failure to create the output; empty when none.
  const std::string& Detail() const { return detail_; }

  // The tag step's notes are warnings.
  void SetNoteHandler(std::function<void(const std::string&)> note) { note_ = std::move(note); }
  void OutputNote(const std::string& text) override {
    if (note_) note_(text);
  }

 private:
  std::string input_;
  std::string detail_;
  PrivateOutput temp_;
  std::function<void(const std::string&)> writing_;
  std::function<bool(std::string&)> accept_;
  std::string rejected_;
  std::function<void(const std::string&)> note_;
};

struct CliConverter::Engine {
  CliHost host;
  bool interrupted = false;
  double audioSeconds = 0;
  double declaredSeconds = -1;  // of the input being converted; below 0 none
  WAVEFORMATEX decoded{};       // the PCM of the input being converted
  std::unique_ptr<CConversionJob> job;
  ProgressSink* sink = nullptr;
  // What the layers below logged during the current conversion; the decoder's thread logs too.
  std::mutex logLock;
  std::vector<std::string> log;
};

namespace {

bool IsShort(double decoded, double declared) {
  return declared > 0 && decoded < kShortShare * declared;
}

std::string ShortText(double decoded, double declared) {
  char text[128];
  std::snprintf(text, sizeof text, "short: %.2f s of the %.2f s it declares", decoded, declared);
  return text;
}

// Copies a file to `target` through a private temporary file, as every output is written.
bool CopyThrough(const std::string& from, const std::string& target, const std::string& mark,
                 std::string& detail) {
  PrivateOutput temp;
  if (!temp.Create(target, detail)) return false;
  SetInFlightOutput(temp.DirFd(), temp.FileName().c_str(), temp.ParentFd(), temp.DirName().c_str());
  std::error_code ec;
  fs::copy_file(from, temp.WritePath(), fs::copy_options::overwrite_existing, ec);
  bool ok = !ec;
  if (!ok) detail = "cannot copy " + from + " to " + target + ": " + ec.message();
  if (ok && !mark.empty())
    ::setxattr(temp.WritePath().c_str(), kSourceMark, mark.data(), mark.size(), 0);
  ok = ok && temp.Commit(detail);
  ClearInFlightOutput();
  temp.Discard();
  return ok;
}

}  // namespace

bool WriteAlbumReplayGain(const std::string& output, int type, const TaskLoudness& track,
                          const TaskLoudness& album, std::string& detail) {
  const OutputTypeInfo* row = FindOutputType(type);
  if (row == nullptr) return true;
  // The output's own tags, as the conversion wrote them, with the album's fields beside the
  // track's; written into a copy that takes the output's name, so the output is never half
  // tagged.
  MediaTags tags = ReadMediaTags(output);
  SetReplayGain(tags, row->tags, track, &album);
  PrivateOutput temp;
  if (!temp.Create(output, detail)) return false;
  SetInFlightOutput(temp.DirFd(), temp.FileName().c_str(), temp.ParentFd(), temp.DirName().c_str());
  std::error_code ec;
  fs::copy_file(output, temp.WritePath(), fs::copy_options::overwrite_existing, ec);
  bool ok = !ec;
  if (!ok) detail = "cannot copy " + output + ": " + ec.message();
  if (ok) {
    char mark[4096];
    const ssize_t n = ::getxattr(output.c_str(), kSourceMark, mark, sizeof mark);
    if (n > 0) ::setxattr(temp.WritePath().c_str(), kSourceMark, mark, static_cast<size_t>(n), 0);
    const TagWriteResult r = WriteMediaTags(temp.WritePath(), row->tags, tags);
    if (!r.reason.empty()) {
      detail = "cannot write the album's gain into " + output + ": " + r.reason;
      ok = false;
    }
  }
  ok = ok && temp.Commit(detail);
  ClearInFlightOutput();
  temp.Discard();
  return ok;
}

bool IsAlreadyOfType(const MediaFacts& f, const CliSettings& s) {
  if (!f.audio || s.record.VOL != 100 || !s.tags) return false;
  switch (s.type) {
    case kOutputWav:
      if (f.container != "wav" || f.codec != "pcm_s16le" || f.channels > 2) return false;
      return !s.wavFormat || (s.wavFormat->tag == WAVE_FORMAT_PCM && s.wavFormat->bits == 16 &&
                              !s.wavFormat->isFloat && s.wavFormat->rate == f.sampleRate &&
                              s.wavFormat->channels == f.channels);
    case kOutputLayer3Wav:
      return f.container == "wav" && f.codec == "mp3";
    case kOutputMp3:
      return f.container == "mp3" && f.codec == "mp3";
    case kOutputWma:
      return f.container == "asf" && (f.codec == "wmav1" || f.codec == "wmav2");
    default:
      return false;
  }
}

namespace {

// What the layers below logged, one a line; the probe and the decoder read the input alike, so a
// line said twice is kept once.
std::string LogLines(const std::vector<std::string>& log) {
  std::vector<std::string> lines;
  for (const std::string& line : log) {
    if (std::find(lines.begin(), lines.end(), line) == lines.end()) lines.push_back(line);
  }
  std::string text;
  for (const std::string& line : lines) {
    if (!text.empty()) text += '\n';
    text += line;
  }
  return text;
}

}  // namespace

CliConverter::CliConverter(const CliSettings& settings)
    : settings_(settings), engine_(std::make_unique<Engine>()) {
  Engine& e = *engine_;
  CConversionParts parts =
      MakeProgramParts(CDecDShowAudio::SAMPLE_TIMEOUT_MS, settings.decodeThreads);
  double* seconds = &e.audioSeconds;
  WAVEFORMATEX* decoded = &e.decoded;
  for (auto* make : {&parts.makeDecoder, &parts.makeSourceDecoder}) {
    auto inner = std::move(*make);
    if (!inner) continue;
    *make = [inner, seconds, decoded]() -> std::unique_ptr<CDecAudio> {
      auto d = inner();
      if (!d) return nullptr;
      return std::make_unique<CountingDecoder>(std::move(d), seconds, decoded);
    };
  }
  if (settings.mp3WholeRange) {
    // The window's bridge, without the range the window's settings send.
    auto mp3 = std::make_unique<CJobMp3EncoderOf<CEncGOGO>>();
    mp3->Get().SetVbrRange(false);
    parts.encoders[EncoderFamily::Mp3Library] = MakeMp3Encoder(std::move(mp3));
  }
  e.job =
      std::make_unique<CConversionJob>(e.host, e.host, std::move(parts), CAudioInfo::Role::Copy);
  if (settings.strict)
    e.host.SetAcceptHandler([&e](std::string& reason) {
      if (!IsShort(e.audioSeconds, e.declaredSeconds)) return true;
      reason = ShortText(e.audioSeconds, e.declaredSeconds) + "; not written (--strict)";
      return false;
    });
  e.host.SetWritingHandler([&e](const std::string& folder) {
    if (e.sink) e.sink->Writing(folder);
  });
  // --no-tags with --replaygain: the tag step runs for the gains alone.
  e.job->SetTagMode(settings.tags || settings.replayGain != GainScope::None ? CTagStep::Mode::On
                                                                            : CTagStep::Mode::Off);
  e.host.SetNoteHandler([&e](const std::string& text) {
    if (e.sink) e.sink->Warning(text);
  });
  if (settings.Measures()) {
    // A normalised file's gains in the source describe another level; the track's own are known
    // once its audio is complete, which is when the tags are written. The album's follow later.
    e.job->SetTagAdjuster([this](MediaTags& tags, TagContainer container) {
      if (!settings_.tags) tags = MediaTags{};  // --no-tags: the gains alone
      if (settings_.normalize) tags.DropGains();
      if (settings_.replayGain == GainScope::None) return;
      TaskLoudness track;
      TakeLoudness(track);
      SetReplayGain(tags, container, track, nullptr);
    });
  }

  wavro::diag::SetSink([&e](const std::string& line) {
    std::lock_guard<std::mutex> guard(e.logLock);
    e.log.push_back(line);
  });

  e.host.SetProgressHandler([&e]() {
    // A signal stops the conversion after its current block, as the Stop button does.
    if (InterruptSignal() != 0 && !e.interrupted) {
      e.interrupted = true;
      e.job->OnStop();
    }
    if (e.sink) {
      const CConversionProgress& p = e.host.LastProgress();
      e.sink->Progress({p.percent, p.totalMs, p.firstOfTwoPasses});
    }
  });
  // The settings come from the command line and the stored record: the dialogs take them as they
  // are.
  e.host.SetMp3Settings([](CAudioInfo&) { return 0; });
  e.host.SetWmaSettings([](CAudioInfo&) { return 0; });
  e.host.SetFormatSettings([&settings](OutputType, CFormatSettings& formats) {
    formats = settings.formats;
    return 0;
  });
  // Error messages are printed by the caller from the error number; the MP3 library's loader
  // speaks through message boxes, which are warnings here.
  e.host.SetMessageHandler([&e](const std::string& text) {
    if (e.sink) e.sink->Warning(text);
  });

  // No chooser without a window: the target given on the command line, else the PCM of the
  // input itself (the writer would open on the previous file's format).
  const std::optional<WavFormatSpec> target = settings.wavFormat;
  e.host.SetWavFormatChooser([target, &e](ACMFORMATCHOOSEA& afc) -> MMRESULT {
    if (!target) return wavro::acm::AnswerFormatChoose(afc, e.decoded);
    const auto rec = FindWavTarget(*target);
    if (!rec) return ACMERR_CANCELED;
    return wavro::acm::AnswerFormatChoose(afc, rec->wfx());
  });
}

CliConverter::~CliConverter() {
  wavro::diag::SetSink({});
}

TaskOutcome CliConverter::Convert(const CliTask& task, ProgressSink& sink,
                                  std::optional<double> gainDb, bool gainLimited) {
  // The facts asked here, the decoding and the tags share one open of the input.
  const ffmpeg::SharedOpenScope oneOpen;
  Engine& e = *engine_;
  TaskOutcome out;
  out.output = task.finalOutput.empty() ? FinalOutputPath(task.input, task.output, settings_.type)
                                        : task.finalOutput;

  if (task.notAudio) return NotAudio(task, out);
  if (settings_.noOverwrite) {
    std::error_code ec;
    if (fs::exists(out.output, ec)) {
      out.skipped = true;
      return out;
    }
  }
  if (!task.outputFolder.empty()) {
    std::error_code ec;
    fs::create_directories(task.outputFolder, ec);  // a failure shows as the job's error
  }

  const MediaFacts facts = ProbeMedia(task.input);
  out.declaredSeconds = facts.declaredSeconds;
  e.declaredSeconds = facts.declaredSeconds;
  // Loudness needs the audio to pass through the engine: such a run copies nothing as it is.
  if (settings_.keepSame && !settings_.Measures() && IsAlreadyOfType(facts, settings_)) {
    out.kept = true;
    if (!CopyThrough(task.input, out.output, fs::path(task.input).filename().string(), out.detail))
      out.error = kErrorCannotCreateOutput;
    out.audioSeconds = facts.declaredSeconds > 0 ? facts.declaredSeconds : 0;
    return out;
  }

  e.job->Settings() = settings_.record;
  e.host.SetInput(task.input);
  e.audioSeconds = 0;
  e.interrupted = false;
  {
    std::lock_guard<std::mutex> guard(e.logLock);
    e.log.clear();
  }
  CLoudnessStep& loudness = e.job->Loudness();
  // The gains' tags need the output's own measure; a normalised file's is known from its first
  // pass and its gain.
  loudness.SetMeasuring(settings_.replayGain != GainScope::None, true);
  loudness.SetGain(gainDb ? std::optional<double>(DbToLinear(*gainDb)) : std::nullopt);
  e.sink = &sink;
  // The final name: the job's rule leaves it as it is.
  e.job->OnConversion(task.input, out.output, settings_.type);
  e.sink = nullptr;
  if (gainDb) {
    out.loudness.gainApplied = true;
    out.loudness.gainDb = *gainDb;
    out.loudness.limited = gainLimited;
  }
  if (e.job->LastErrorNumber() == 0) TakeLoudness(out.loudness);

  out.error = e.job->LastErrorNumber();
  out.interrupted = e.interrupted;
  out.detail = e.host.Detail();
  if (out.error == kErrorCannotDecode) {
    // A file of a folder listing that FFmpeg cannot open as audio (a cover, a text) is passed
    // over; one the user named fails, with what the system says of it.
    // "Not audio" only when FFmpeg finds no audio in it: a decoder that could not start for
    // another reason (no temporary folder, no descriptors left) fails the file.
    if (task.listed && !facts.audio && !HasAudioStream(task.input)) {
      out.error = 0;
      return NotAudio(task, out);
    } else if (const int fd = ::open(task.input.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
               fd < 0) {
      out.detail = errno == ENOENT ? "no such file" : std::strerror(errno);
    } else {
      ::close(fd);
    }
  }
  // Only a failure's reasons are shown: a conversion that succeeded may still have met damage
  // the decoder passed over.
  if (out.error != 0 && out.error != -2 && !out.interrupted) {
    std::lock_guard<std::mutex> guard(e.logLock);
    out.log = LogLines(e.log);
  }
  out.audioSeconds = e.audioSeconds;
  out.output = e.job->GetOutputPath().empty() ? out.output : e.job->GetOutputPath();
  if (out.error == 0 && !out.interrupted) {
    if (!e.host.Rejected().empty())
      out.failure = e.host.Rejected();
    else if (IsShort(e.audioSeconds, e.declaredSeconds))
      out.shortNote = ShortText(e.audioSeconds, e.declaredSeconds);
  }
  return out;
}

TaskOutcome CliConverter::Measure(const CliTask& task, ProgressSink& sink) {
  Engine& e = *engine_;
  TaskOutcome out;
  out.output = task.finalOutput;
  if (task.notAudio || !task.collidesWith.empty()) return out;
  e.job->Settings() = settings_.record;
  e.interrupted = false;
  e.job->Loudness().SetGain(std::nullopt);
  e.job->Loudness().SetMeasuring(true, true);  // the gain must keep the true peak under the ceiling
  e.sink = &sink;
  const std::optional<wavro::acm::FormatRecord> target =
      settings_.wavFormat ? FindWavTarget(*settings_.wavFormat) : std::nullopt;
  out.error = e.job->MeasureInput(task.input, settings_.type, target ? &target->wfx() : nullptr);
  e.sink = nullptr;
  out.interrupted = e.interrupted;
  if (out.error == 0 && !out.interrupted) TakeLoudness(out.loudness);
  // A file that cannot be measured fails in its conversion, with its reasons.
  if (out.error != 0) out.error = 0;
  return out;
}

void CliConverter::TakeLoudness(TaskLoudness& l) {
  const wavro::loudness::LoudnessMeter& meter = engine_->job->Loudness().Meter();
  if (!meter.IsOpen()) return;
  const wavro::loudness::Measurement m = meter.Result();
  l.measured = true;
  l.integrated = m.integrated;
  l.range = m.range;
  l.samplePeak = m.samplePeak;
  l.truePeak = m.truePeak;
  if (settings_.KeepsBlocks() || settings_.normalizeAlbum) l.blocks = meter.BlockEnergies();
}

TaskOutcome CliConverter::NotAudio(const CliTask& task, TaskOutcome out) {
  out.notAudio = true;
  out.output.clear();
  // Covers, booklets and a CD image's sheet go into the output tree as they are; a file of that
  // name that the run converts to is left to the conversion.
  if (!settings_.copyOther || task.output.empty() || task.copyBlocked) return out;
  const std::string target = task.output;
  if (IsSameFile(target, task.input)) return out;
  std::error_code ec;
  if (settings_.noOverwrite && fs::exists(target, ec)) return out;
  if (!task.outputFolder.empty()) fs::create_directories(task.outputFolder, ec);
  if (CopyThrough(task.input, target, {}, out.detail))
    out.output = target;
  else
    out.failure = "not copied";
  return out;
}
