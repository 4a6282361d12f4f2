#pragma once
// Turns the inputs of the command line into one conversion per file.

#include <string>
#include <vector>

#include "cli/clioptions.h"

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
  // The input and the final output, each spelled one way (absolute, normalised), for comparing.
  std::string inputKey, outputKey;
};

struct CliPlan {
  std::vector<CliTask> tasks;
  std::string error;  // a usage error (the plan is then empty)
  // Input folders (or folders below them) that could not be read, with the system's reason.
  std::vector<std::string> unreadable;
};

CliPlan PlanTasks(const CliOptions& options);

// Names every task's output for the type, leaves out listed files that are the output of
// another task of this run (so a second run in place does not convert the first one's outputs),
// and marks tasks that would write a file an earlier task writes.
void ResolveOutputs(CliPlan& plan, int type);

// Two tasks of a resolved plan that must not run at the same time: they write the same file,
// or one reads what the other writes, however the command line spelled the paths.
bool TasksConflict(const CliTask& a, const CliTask& b);

// Whether a file name is that of the temporary file an output is written to before it takes its
// own name: ".NAME.XXXXXX.part", with six letters or digits that make it unique.
bool IsTemporaryOutputName(const std::string& fileName);

// The output file the job will write for these fields: the job's own naming rule (extension of
// the type, "_conv" when the name would be the input's, or the input's file spelled another way).
std::string FinalOutputPath(const std::string& input, const std::string& output, int type);
