#pragma once
// What wavro-cli prints while it works. On a terminal: one live line per running file and a
// total; otherwise one line per finished file. Failures go to standard error.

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
  void Tick();
  void Close();
  // The run ended on a signal: what was stopped, what stays.
  void Interrupted(const std::string& signalName);

  int Failures() const { return failures_; }

 private:
  void Erase();
  void Draw();
  void Print(std::FILE* f, const std::string& line);

  std::vector<std::string> inputs_;
  bool live_;
  bool japanese_;
  std::FILE* out_;
  std::FILE* err_;
  std::map<std::size_t, TaskProgress> running_;
  int drawn_ = 0;  // live lines on screen
  std::size_t finished_ = 0;
  int failures_ = 0;
  std::vector<std::size_t> interrupted_;
  int converted_ = 0;
  double audioSeconds_ = 0;
};

// "hh:mm:ss"
std::string FormatClock(double seconds);
