#include "cli/clitasks.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <system_error>

#include "converter/control/cconversionjob.h"
#include "foundation/mbstring.h"
#include "foundation/pathfunctions.h"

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

// One spelling per file, for comparing paths the listing and the naming rule made.
std::string Key(const std::string& path) {
  std::error_code ec;
  const fs::path abs = fs::absolute(path, ec);
  return (ec ? fs::path(path) : abs).lexically_normal().string();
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

bool IsTemporaryOutputName(const std::string& name) {
  constexpr std::size_t kUnique = 6;
  const std::string suffix = ".part";
  // "." + at least one byte of the name + "." + the unique part + ".part"
  if (name.size() < 1 + 1 + 1 + kUnique + suffix.size() || name[0] != '.' ||
      name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
    return false;
  const std::size_t unique = name.size() - suffix.size() - kUnique;
  if (name[unique - 1] != '.') return false;
  for (std::size_t i = unique; i < unique + kUnique; ++i)
    if (!std::isalnum(static_cast<unsigned char>(name[i]))) return false;
  return true;
}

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

CliPlan PlanTasks(const CliOptions& o) {
  CliPlan plan;
  std::error_code ec;

  bool many = o.inputs.size() > 1;
  for (const auto& in : o.inputs)
    if (fs::is_directory(in, ec)) many = true;

  const bool outputIsFolder = !o.output.empty() && (many || LooksLikeFolder(o.output));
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

  for (const auto& in : o.inputs) {
    if (fs::is_directory(in, ec)) {
      const fs::path base(in);
      for (const auto& file : FolderFiles(base, o.recursive, outFolder, plan.unreadable)) {
        CliTask t;
        t.input = file;
        t.listed = true;
        if (outputIsFolder) {
          const fs::path rel = fs::path(file).lexically_relative(base);
          const fs::path target = outFolder / rel;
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
    if (outputIsFolder) {
      t.output = (outFolder / fs::path(in).filename()).string();
      t.outputFolder = outFolder.string();
    } else {
      t.output = o.output;
      // -o FILE makes its folders as -o FOLDER does
      if (!o.output.empty()) t.outputFolder = fs::path(o.output).parent_path().string();
    }
    plan.tasks.push_back(std::move(t));
  }
  return plan;
}

void ResolveOutputs(CliPlan& plan, int type) {
  std::map<std::string, std::size_t> writers;  // output -> first task writing it
  for (std::size_t i = 0; i < plan.tasks.size(); ++i) {
    CliTask& t = plan.tasks[i];
    t.finalOutput = FinalOutputPath(t.input, t.output, type);
    t.inputKey = Key(t.input);
    t.outputKey = Key(t.finalOutput);
    writers.emplace(t.outputKey, i);
  }
  std::vector<CliTask> kept;
  for (std::size_t i = 0; i < plan.tasks.size(); ++i) {
    const CliTask& t = plan.tasks[i];
    const auto w = writers.find(t.inputKey);
    if (t.listed && w != writers.end() && w->second != i) continue;
    kept.push_back(t);
  }
  std::map<std::string, std::string> first;  // output -> input of the task that writes it
  for (CliTask& t : kept) {
    const auto [at, added] = first.emplace(t.outputKey, t.input);
    if (!added) t.collidesWith = at->second;
  }
  plan.tasks = std::move(kept);
}

bool TasksConflict(const CliTask& a, const CliTask& b) {
  return a.outputKey == b.outputKey || a.outputKey == b.inputKey || a.inputKey == b.outputKey;
}
