#include "cli/clitasks.h"

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <set>
#include <system_error>

#include "cli/clinametemplate.h"
#include "converter/control/cconversionjob.h"
#include "converter/control/outputtype.h"
#include "foundation/fileidentity.h"
#include "foundation/mbstring.h"
#include "foundation/pathfunctions.h"
#include "platform/tags/mediatags.h"

namespace fs = std::filesystem;

namespace {

// Every file directly inside the folder (all of the tree with recursive), in the batch order:
// full paths sorted without regard to case, equal names keeping their order.
// A recursive listing leaves out `skip` (the output folder), so that a second run does not
// convert the first one's outputs again. A folder that cannot be read goes to `unreadable`.
std::vector<std::string> FolderFiles(const fs::path& folder, bool recursive, const fs::path& skip,
                                     std::vector<std::string>& unreadable) {
  std::vector<std::string> files;
  std::vector<fs::path> folders{folder};
  while (!folders.empty()) {
    const fs::path current = folders.back();
    folders.pop_back();
    std::error_code ec;
    fs::directory_iterator it(current, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
      std::error_code fec;
      if (it->is_symlink(fec) && it->is_directory(fec)) continue;  // as a recursive walk does
      if (it->is_directory(fec)) {
        // nor the private folder of one
        if (IsTemporaryOutputName(it->path().filename().string())) continue;
        std::error_code sec;
        if (recursive && !(!skip.empty() && fs::equivalent(it->path(), skip, sec)))
          folders.push_back(it->path());
        continue;
      }
      // The half-written file of a run that was killed is not an input.
      if (it->is_regular_file(fec) && !IsTemporaryOutputName(it->path().filename().string()))
        files.push_back(it->path().string());
    }
    if (ec) unreadable.push_back(current.string() + ": " + ec.message());
  }
  // directory order first, so that the stable sort keeps a fixed order for names equal without case
  std::sort(files.begin(), files.end());
  std::stable_sort(files.begin(), files.end(),
                   [](const std::string& a, const std::string& b) { return MbsICmp(a, b) < 0; });
  return files;
}

// A name that means a file: several inputs cannot go into it, and a folder of that name would
// only surprise.
bool HasAudioExtension(const std::string& path) {
  static const char* const kExtensions[] = {".mp3",  ".wav",  ".wma", ".flac", ".ogg",
                                            ".oga",  ".opus", ".m4a", ".aac",  ".aif",
                                            ".aiff", ".mp2",  ".ape", ".wv",   ".mka"};
  const std::string ext = path.substr(GetPathWithoutExt(path).size());
  for (const char* e : kExtensions)
    if (MbsICmp(ext, e) == 0) return true;
  return false;
}

bool LooksLikeFolder(const std::string& path) {
  std::error_code ec;
  return (!path.empty() && path.back() == '/') || fs::is_directory(path, ec);
}

}  // namespace

std::string FinalOutputPath(const std::string& input, const std::string& output, int type) {
  if (input.empty() || FindOutputType(type) == nullptr) return output;
  std::string out = OutputPathFor(input, output, type);
  // The same file spelled another way (./x, an absolute path, a link) would be truncated while
  // it is read.
  std::error_code ec;
  if (fs::equivalent(out, input, ec)) {
    const std::string ext = out.substr(GetPathWithoutExt(out).size());
    out = GetPathWithoutExt(out) + "_conv" + ext;
  }
  return out;
}

namespace {

// The name a folder input keeps under the output folder, as cp -r gives it: "Artist A" for
// "Music/Artist A/", the current folder's own name for ".".
std::string FolderName(const std::string& folder) {
  std::error_code ec;
  fs::path p = fs::absolute(folder, ec).lexically_normal();
  if (p.filename().empty()) p = p.parent_path();
  return p.filename().string();
}

// Where a name of a list goes below the output folder: a relative name keeps its folders, as
// the listing of a folder would give them; any other name goes directly into it.
fs::path ListedTarget(const std::string& name) {
  fs::path rel = fs::path(name).lexically_normal();
  if (rel.is_relative() && !rel.empty() && *rel.begin() != "..") {
    if (rel.filename().empty()) rel = rel.parent_path();  // "Album/" is the folder Album
    return rel == "." ? fs::path() : rel;
  }
  return fs::path(FolderName(name));
}

std::string SourceMark(const std::string& path) {
  char value[1024];
  const ssize_t n = ::getxattr(path.c_str(), kSourceMark, value, sizeof value);
  return n > 0 ? std::string(value, static_cast<std::size_t>(n)) : std::string();
}

}  // namespace

std::string FileKey(const std::string& path) {
  const FileIdentity id = IdentifyFile(path);
  return id.exists ? "@" + std::to_string(id.device) + ":" + std::to_string(id.inode) : id.path;
}

CliPlan PlanTasks(const CliOptions& o) {
  CliPlan plan;
  std::error_code ec;

  struct Input {
    std::string name;
    bool listed;
  };
  std::vector<Input> all;
  for (const auto& in : o.inputs) all.push_back({in, false});
  for (const auto& in : o.listed) all.push_back({in, true});

  bool many = all.size() > 1;
  int folders = 0;
  for (const auto& in : all)
    if (fs::is_directory(in.name, ec)) {
      many = true;
      ++folders;
    }

  // A template names the files: -o is then the folder they go below.
  const bool outputIsFolder =
      !o.output.empty() && (many || LooksLikeFolder(o.output) || !o.nameTemplate.empty());
  if (outputIsFolder && fs::exists(o.output, ec) && !fs::is_directory(o.output, ec)) {
    plan.error = "the output " + o.output + " is a file, but several inputs need a folder";
    return plan;
  }
  if (outputIsFolder && many && o.output.back() != '/' && !fs::exists(o.output, ec) &&
      HasAudioExtension(o.output)) {
    plan.error = "the output " + o.output +
                 " names a file, but several inputs need a folder (give a folder, or one input)";
    return plan;
  }
  const fs::path outFolder = outputIsFolder ? fs::path(o.output) : fs::path();

  for (const auto& [in, fromList] : all) {
    if (fs::is_directory(in, ec)) {
      const fs::path base(in);
      // Several folders each keep their own name below the output folder, so that two artists'
      // albums of one name never meet.
      // A folder of a list keeps the path the list gives it, as its files would.
      const fs::path under = fromList      ? outFolder / ListedTarget(in)
                             : folders > 1 ? outFolder / FolderName(in)
                                           : outFolder;
      for (const auto& file : FolderFiles(base, o.recursive, outFolder, plan.unreadable)) {
        CliTask t;
        t.input = file;
        t.listed = true;
        if (outputIsFolder) {
          const fs::path rel = fs::path(file).lexically_relative(base);
          const fs::path target = under / rel;
          t.output = target.string();
          t.outputFolder = target.parent_path().string();
        }
        plan.tasks.push_back(std::move(t));
      }
      continue;
    }
    // A file, or a path that does not exist: the job reports what it cannot open.
    CliTask t;
    t.input = in;
    t.listed = fromList;
    // A killed run's half-written file in a list is no input either.
    if (fromList && IsTemporaryOutputName(fs::path(in).filename().string())) continue;
    if (outputIsFolder) {
      const fs::path target = outFolder / (fromList ? ListedTarget(in) : fs::path(in).filename());
      t.output = target.string();
      t.outputFolder = target.parent_path().string();
    } else {
      t.output = o.output;
      // -o FILE makes its folders as -o FOLDER does
      if (!o.output.empty()) t.outputFolder = fs::path(o.output).parent_path().string();
    }
    plan.tasks.push_back(std::move(t));
  }
  if (!o.nameTemplate.empty())
    for (CliTask& t : plan.tasks)
      t.nameBase = outputIsFolder ? outFolder.string() : fs::path(t.input).parent_path().string();
  return plan;
}

void NameFromTags(CliPlan& plan, const std::string& pattern, int type) {
  const OutputTypeInfo* row = FindOutputType(type);
  if (row == nullptr) return;
  for (CliTask& t : plan.tasks) {
    if (t.listed && !ProbeMedia(t.input).audio) {
      t.notAudio = true;
      continue;
    }
    const fs::path base = t.nameBase.empty() ? fs::path(".") : fs::path(t.nameBase);
    // The longest name where the files go; a folder not made yet is like its nearest parent.
    fs::path probe = base;
    std::error_code ec;
    while (!probe.empty() && !fs::exists(probe, ec)) probe = probe.parent_path();
    const long max = ::pathconf(probe.empty() ? "." : probe.c_str(), _PC_NAME_MAX);
    const std::string rel =
        CliNameTemplate::Render(pattern, CliNameTemplate::Fields(ReadMediaTags(t.input), t.input),
                                max > 32 ? static_cast<std::size_t>(max) : 255);
    // The type's extension is given here, so that a "." in a title is not taken for one.
    const fs::path target = base / (rel + row->extension);
    t.output = target.string();
    t.outputFolder = target.parent_path().string();
  }
}

void ResolveOutputs(CliPlan& plan, int type, const AudioProbe& isAudioProbe) {
  const AudioProbe isAudio = isAudioProbe ? isAudioProbe : AudioProbe(HasAudioStream);
  std::vector<CliTask>& tasks = plan.tasks;
  if (type < kOutputWav || type > kOutputWma) {
    // No output type: nothing is written, and nothing is named.
    for (CliTask& t : tasks) t.finalOutput = FinalOutputPath(t.input, t.output, type);
    return;
  }
  // The name each output would have before the job's "_conv": its extension for the type.
  std::vector<std::string> natural(tasks.size());
  for (std::size_t i = 0; i < tasks.size(); ++i) {
    CliTask& t = tasks[i];
    const std::string job = OutputPathFor(t.input, t.output, type);
    const std::string ext = job.substr(GetPathWithoutExt(job).size());
    natural[i] = GetPathWithoutExt(t.output.empty() ? t.input : t.output) + ext;
    // The job compares the names without case and then builds on the input's.
    if (MbsICmp(natural[i], t.input) == 0) natural[i] = GetPathWithoutExt(t.input) + ext;
    t.inputKey = FileKey(t.input);
  }

  // An earlier run's output of another input of this one is no input: it says whose it is. The
  // mark alone is not enough; that input must be of this run and write into this folder.
  {
    std::map<std::string, std::vector<std::size_t>> byName;  // input's file name -> tasks
    for (std::size_t i = 0; i < tasks.size(); ++i)
      byName[fs::path(tasks[i].input).filename().string()].push_back(i);
    std::vector<bool> drop(tasks.size(), false);
    for (std::size_t i = 0; i < tasks.size(); ++i) {
      if (!tasks[i].listed) continue;
      const std::string mark = SourceMark(tasks[i].input);
      if (mark.empty()) continue;
      const auto it = byName.find(mark);
      if (it == byName.end()) continue;
      const std::string folder = FileKey(fs::path(tasks[i].input).parent_path().string());
      for (const std::size_t j : it->second)
        if (j != i && tasks[j].inputKey != tasks[i].inputKey &&
            FileKey(fs::path(natural[j]).parent_path().string()) == folder)
          drop[i] = true;
    }
    std::vector<CliTask> kept;
    std::vector<std::string> keptNatural;
    for (std::size_t i = 0; i < tasks.size(); ++i) {
      if (drop[i]) continue;
      kept.push_back(std::move(tasks[i]));
      keptNatural.push_back(std::move(natural[i]));
    }
    tasks = std::move(kept);
    natural = std::move(keptNatural);
  }

  // Which listed files take part: those FFmpeg finds audio in. Asked only of a file that shares
  // a name with another (an album.cue beside its album.flac, a song.lrc beside its song).
  std::vector<std::string> naturalKey(tasks.size());
  std::map<std::string, int> uses;  // key -> how many inputs and outputs are that file
  for (std::size_t i = 0; i < tasks.size(); ++i) {
    naturalKey[i] = FileKey(natural[i]);
    ++uses[naturalKey[i]];
    if (naturalKey[i] != tasks[i].inputKey) ++uses[tasks[i].inputKey];
  }
  // A named file without audio takes no part either; it still fails with its own error.
  std::vector<bool> outOfNaming(tasks.size(), false);
  for (std::size_t i = 0; i < tasks.size(); ++i) {
    CliTask& t = tasks[i];
    const bool shared = uses[naturalKey[i]] > 1 || uses[t.inputKey] > 1;
    if (!shared || isAudio(t.input)) continue;
    outOfNaming[i] = true;
    if (t.listed) t.notAudio = true;
  }

  // An output keeps off an input also where the names differ only in case, as the job's own rule
  // compares them: one file on a file system that ignores case.
  auto folded = [](const std::string& path) { return AsciiLowerCase(NormalisedPath(path)); };
  std::set<std::string> inputs;
  for (std::size_t i = 0; i < tasks.size(); ++i)
    if (const CliTask& t = tasks[i]; !outOfNaming[i]) {
      inputs.insert(t.inputKey);
      inputs.insert(folded(t.input));
    }
  auto isInput = [&](const std::string& path, const std::string& key) {
    return inputs.count(key) != 0 || inputs.count(folded(path)) != 0;
  };

  // Outputs that meet no input first, in the order of the inputs; then those that would be
  // written over their own input (the job's "_conv"); then those over another input.
  std::map<std::string, std::size_t> claimed;  // output -> task
  auto claim = [&](std::size_t i, const std::string& out, const std::string& key) {
    CliTask& t = tasks[i];
    t.finalOutput = out;
    t.outputKey = key;
    const auto [at, added] = claimed.emplace(key, i);
    if (!added) t.collidesWith = tasks[at->second].input;
  };
  std::vector<std::size_t> ownInput, otherInput;
  for (std::size_t i = 0; i < tasks.size(); ++i) {
    CliTask& t = tasks[i];
    if (outOfNaming[i]) {
      t.finalOutput = FinalOutputPath(t.input, t.output, type);
      t.outputKey = FileKey(t.finalOutput);
      continue;
    }
    if (naturalKey[i] == t.inputKey || MbsICmp(natural[i], t.input) == 0)
      ownInput.push_back(i);
    else if (isInput(natural[i], naturalKey[i]))
      otherInput.push_back(i);
    else
      claim(i, natural[i], naturalKey[i]);
  }
  for (const auto* group : {&ownInput, &otherInput}) {
    for (const std::size_t i : *group) {
      for (int n = 1;; ++n) {
        const std::string name = ConvName(natural[i], n);
        const std::string key = FileKey(name);
        if (isInput(name, key) || claimed.count(key) != 0) continue;
        claim(i, name, key);
        break;
      }
    }
  }
}

bool TasksConflict(const CliTask& a, const CliTask& b) {
  return a.outputKey == b.outputKey || a.outputKey == b.inputKey || a.inputKey == b.outputKey;
}
