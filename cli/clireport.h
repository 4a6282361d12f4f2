#pragma once
// --report FILE: one JSON object per input, a line each (JSON Lines), written as the results
// come. Each line goes out in one write, so the file holds only whole lines whenever the run
// ends, an interrupt too.
//
//   {"input": "...", "output": "...", "status": "converted", "error": 0, "message": "",
//    "input_seconds": 26.8, "output_seconds": 26.8, "input_bytes": 1234, "output_bytes": 567,
//    "seconds": 0.42}
//
// status: converted, copied (--keep-same, --copy-other), short (converted, shorter than the input
// declares), skipped (-n), not-audio, failed, interrupted. A length or size that is not known is
// null. Names that are not UTF-8 have their other bytes read as Latin-1.

#include <string>

struct TaskOutcome;

class CliReport {
 public:
  CliReport() = default;
  ~CliReport();
  CliReport(const CliReport&) = delete;
  CliReport& operator=(const CliReport&) = delete;

  // Creates or empties the file; the system's reason when it cannot.
  std::string Open(const std::string& path);
  bool IsOpen() const { return fd_ >= 0; }

  // message: the error's text; seconds: the time the conversion took.
  void Add(const std::string& input, const TaskOutcome& outcome, const std::string& message,
           double seconds);
  // A failure without an outcome (a worker lost, a folder that cannot be read).
  void AddFailure(const std::string& input, const std::string& why);

 private:
  void Write(const std::string& line);
  int fd_ = -1;
};

// A JSON string literal of the text, quotes included.
std::string JsonString(const std::string& text);
