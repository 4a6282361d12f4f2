#include "cli/progressview.h"

#include <cmath>

#include "converter/control/progresstext.h"

std::string FormatClock(double seconds) {
  const auto s = static_cast<unsigned long>(seconds < 0 ? 0 : seconds);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02lu:%02lu:%02lu", s / 3600, s % 3600 / 60, s % 60);
  return buf;
}

ProgressView::ProgressView(std::vector<std::string> inputs, bool live, bool japanese,
                           std::FILE* out, std::FILE* err)
    : inputs_(std::move(inputs)), live_(live), japanese_(japanese), out_(out), err_(err) {}

void ProgressView::Erase() {
  if (!live_ || drawn_ == 0) return;
  // up to the first live line, then clear to the end of the screen
  std::fprintf(out_, "\r\033[%dA\033[J", drawn_);
  drawn_ = 0;
}

void ProgressView::Draw() {
  if (!live_) return;
  Erase();
  // No line may wrap: the cursor goes back up by lines, not by screen rows.
  std::fputs("\033[?7l", out_);
  for (const auto& [task, p] : running_) {
    std::fprintf(out_, "%s  %s\n",
                 FormatProgressText(p.percent, p.totalMs, p.firstOfTwoPasses, japanese_).c_str(),
                 inputs_[task].c_str());
    ++drawn_;
  }
  std::fprintf(out_, "[%zu/%zu files, %s of audio]\n", finished_, inputs_.size(),
               FormatClock(audioSeconds_).c_str());
  ++drawn_;
  std::fputs("\033[?7h", out_);
  std::fflush(out_);
}

void ProgressView::Print(std::FILE* f, const std::string& line) {
  Erase();
  std::fflush(out_);
  std::fputs(line.c_str(), f);
  std::fputc('\n', f);
  std::fflush(f);
}

void ProgressView::Started(std::size_t task) {
  running_[task] = TaskProgress{};
}

void ProgressView::Progress(std::size_t task, const TaskProgress& p) {
  running_[task] = p;
}

void ProgressView::Warning(std::size_t task, const std::string& text) {
  Print(err_, inputs_[task] + ": " + text);
  Draw();
}

void ProgressView::Finished(std::size_t task, const TaskOutcome& outcome,
                            const std::string& message) {
  running_.erase(task);
  ++finished_;
  audioSeconds_ += outcome.audioSeconds;
  if (outcome.interrupted) {
    interrupted_.push_back(task);
  } else if (outcome.error != 0) {
    ++failures_;
    char caption[32];
    std::snprintf(caption, sizeof caption, "Error No.%04d", outcome.error);
    std::string line = inputs_[task] + ": " + caption;
    if (!message.empty()) line += ": " + message;
    Print(err_, line);
  } else if (outcome.skipped) {
    if (!live_) Print(out_, "skipped " + inputs_[task] + " (" + outcome.output + " exists)");
  } else {
    ++converted_;
    if (!live_) Print(out_, inputs_[task] + " -> " + outcome.output);
  }
  Draw();
}

void ProgressView::Interrupted(const std::string& signalName) {
  std::string line = "wavro-cli: interrupted by " + signalName + ";";
  for (std::size_t task : interrupted_) Print(err_, inputs_[task] + ": interrupted, not written");
  line += " " + std::to_string(converted_) + " finished output" + (converted_ == 1 ? "" : "s") +
          " kept, " + std::to_string(interrupted_.size()) + " stopped, " +
          std::to_string(inputs_.size() - finished_) + " not started";
  Print(err_, line);
}

void ProgressView::Lost(std::size_t task, const std::string& why) {
  running_.erase(task);
  ++finished_;
  ++failures_;
  Print(err_, inputs_[task] + ": " + why);
  Draw();
}

void ProgressView::Tick() {
  Draw();
}

void ProgressView::Close() {
  if (!live_) return;
  Draw();  // the final total stays on screen
  drawn_ = 0;
}
