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
};

struct CliPlan {
  std::vector<CliTask> tasks;
  std::string error;  // a usage error (the plan is then empty)
};

CliPlan PlanTasks(const CliOptions& options);

// The output file the job will write for these fields: the job's own naming rule (extension of
// the type, "_conv" when the name would be the input's, or the input's file spelled another way).
std::string FinalOutputPath(const std::string& input, const std::string& output, int type);
