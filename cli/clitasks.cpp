#include "cli/clitasks.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "converter/control/cconversionjob.h"
#include "foundation/mbstring.h"
#include "foundation/pathfunctions.h"

namespace fs = std::filesystem;

namespace {

// Every file directly inside the folder (all of the tree with recursive), in the batch order:
// full paths sorted without regard to case, equal names keeping their order.
// A recursive listing leaves out `skip` (the output folder), so that a second run does not
// convert the first one's outputs again.
std::vector<std::string> FolderFiles(const fs::path& folder, bool recursive, const fs::path& skip) {
  std::vector<std::string> files;
  std::error_code ec;
  auto add = [&files](const fs::directory_entry& e) {
    std::error_code fec;
    if (e.is_regular_file(fec)) files.push_back(e.path().string());
  };
  if (recursive) {
    for (fs::recursive_directory_iterator
             it(folder, fs::directory_options::skip_permission_denied, ec),
         end;
         !ec && it != end; it.increment(ec)) {
      std::error_code sec;
      if (!skip.empty() && it->is_directory(sec) && fs::equivalent(it->path(), skip, sec)) {
        it.disable_recursion_pending();
        continue;
      }
      add(*it);
    }
  } else {
    for (fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec))
      add(*it);
  }
  // directory order first, so that the stable sort keeps a fixed order for names equal without case
  std::sort(files.begin(), files.end());
  std::stable_sort(files.begin(), files.end(),
                   [](const std::string& a, const std::string& b) { return MbsICmp(a, b) < 0; });
  return files;
}

bool LooksLikeFolder(const std::string& path) {
  std::error_code ec;
  return (!path.empty() && path.back() == '/') || fs::is_directory(path, ec);
}

}  // namespace

std::string FinalOutputPath(const std::string& input, const std::string& output, int type) {
  if (input.empty() || type < kOutputWav || type > kOutputWma) return output;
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
  const fs::path outFolder = outputIsFolder ? fs::path(o.output) : fs::path();

  for (const auto& in : o.inputs) {
    if (fs::is_directory(in, ec)) {
      const fs::path base(in);
      for (const auto& file : FolderFiles(base, o.recursive, outFolder)) {
        CliTask t;
        t.input = file;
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
