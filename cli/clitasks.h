#pragma once
// Turns the inputs of the command line into one conversion per file.

#include <functional>
#include <string>
#include <vector>

#include "cli/clioptions.h"
#include "foundation/temporaryname.h"

struct CliTask {
  std::string input;
  // What goes into the job's output field: empty (beside the input), a file, or a file name
  // inside the output folder. The job still gives it the extension of the output type.
  std::string output;
  // Folders of the output that must exist before the conversion (for -o FOLDER).
  std::string outputFolder;
  // Found in a folder listing, not named by the user: a file that is not audio is skipped.
  bool listed = false;
  // Set by ResolveOutputs: the file the job will write, and the input of an earlier task that
  // writes the same file (this one is then not converted).
  std::string finalOutput;
  std::string collidesWith;
  // The input and the final output as files, for comparing: the same file however spelled.
  std::string inputKey, outputKey;
  // Set by ResolveOutputs for a listed file that FFmpeg finds no audio in: it is passed over and
  // takes no part in the naming.
  bool notAudio = false;
  // The task's copy target (--copy-other) is an output of the run: no copy goes there.
  bool copyBlocked = false;
  // With --name: the folder the template's path goes below (the output folder, or the input's).
  std::string nameBase;
};

struct CliPlan {
  std::vector<CliTask> tasks;
  std::string error;  // a usage error (the plan is then empty)
  // Input folders (or folders below them) that could not be read, with the system's reason.
  std::vector<std::string> unreadable;
};

CliPlan PlanTasks(const CliOptions& options);

// With --name: every audio input's output named from its tags below its nameBase; a listed file
// FFmpeg finds no audio in is marked notAudio (its tags would name nothing).
void NameFromTags(CliPlan& plan, const std::string& pattern, int type);

// Names every task's output for the type, knowing every input of the run:
// - a listed file that an earlier run wrote from another input of this one (its mark says so)
//   is left out, so a second run in place does not convert the first one's outputs;
// - a listed file that is not audio takes no part in the naming (asked of `isAudio` only where
//   it shares a name with another input);
// - no output is written over an input of the run: such an output takes the "_conv" name, and
//   a number after it where that is an input or another output too;
// - a task whose output an earlier task writes is marked with that task's input.
using AudioProbe = std::function<bool(const std::string& path)>;
void ResolveOutputs(CliPlan& plan, int type, const AudioProbe& isAudio = {});

// The extended attribute that names, in each output, the file name of the input it was made
// from: how a later run tells its own earlier outputs from the user's files.
inline constexpr const char* kSourceMark = "user.wavro.source";

// The same file, however spelled (a link, "./", a folder's other name): a key that compares
// equal for one file. A path that does not exist is keyed by its normalised form.
std::string FileKey(const std::string& path);

// Two tasks of a resolved plan that must not run at the same time: they write the same file,
// or one reads what the other writes, however the command line spelled the paths.
bool TasksConflict(const CliTask& a, const CliTask& b);

// The output file the job will write for these fields: the job's own naming rule (extension of
// the type, "_conv" when the name would be the input's, or the input's file spelled another way).
std::string FinalOutputPath(const std::string& input, const std::string& output, int type);
