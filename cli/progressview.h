#pragma once
// What wavro-cli prints while it works. On a terminal: one live line per running file and a
// total with the time left; above them, one line per finished file. Otherwise only the lines of
// the finished files, in the order of the inputs. A summary closes the run. Failures go to
// standard error.

#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "cli/workerpool.h"

class ProgressView {
 public:
  ProgressView(std::vector<std::string> inputs, bool live, bool japanese, std::FILE* out,
               std::FILE* err);

  void Started(std::size_t task);
  void Progress(std::size_t task, const TaskProgress& p);
  void Warning(std::size_t task, const std::string& text);
  // message: the error's text (empty for a silent error or success)
  void Finished(std::size_t task, const TaskOutcome& outcome, const std::string& message);
  void Lost(std::size_t task, const std::string& why);
  // A failure found before the conversion (a folder that cannot be read); it counts as failed.
  void Failed(const std::string& line);
  // A line of its own about the run, not about one file (an album's gain).
  void Note(const std::string& line);
  // Whether a live display is drawn (a terminal).
  bool Interactive() const { return live_; }
  void Tick();
  // Ends the display and prints the summary.
  void Close();
  // The run ended on a signal: what was stopped, what stays.
  void Interrupted(const std::string& signalName);

  int Failures() const { return failures_; }

 private:
  struct Line {
    bool error = false;
    std::string text;
  };
  void Erase();
  void Draw();
  void Print(std::FILE* f, const std::string& line);
  // Prints the task's lines once every earlier task has printed its own (the inputs' order).
  void Report(std::size_t task, std::vector<Line> lines);
  void Flush(bool all);
  std::string Summary() const;

  std::vector<std::string> inputs_;
  bool live_;
  bool japanese_;
  std::FILE* out_;
  std::FILE* err_;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  std::map<std::size_t, TaskProgress> running_;
  std::map<std::size_t, std::vector<Line>> waiting_;  // finished, not yet printed
  std::size_t nextToPrint_ = 0;
  int drawn_ = 0;  // live lines on screen
  std::size_t finished_ = 0;
  int failures_ = 0;
  int converted_ = 0;
  int skipped_ = 0;
  int notAudio_ = 0;
  int short_ = 0;  // converted, shorter than they declare
  std::vector<std::size_t> interrupted_;
  double audioSeconds_ = 0;
  bool closed_ = false;
};

// "hh:mm:ss"
std::string FormatClock(double seconds);
// A running file's line: percent, elapsed and remaining time, labelled.
std::string FormatTaskProgress(const TaskProgress& p, bool japanese);
// "Error No.NNNN: message (detail)"; -2 has no message and says only that it was not converted.
std::string FormatFailure(const TaskOutcome& outcome, const std::string& message);
