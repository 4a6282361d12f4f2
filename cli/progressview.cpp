/*
 * Turns the events of a conversion run into lines for a terminal or a log. Each finished file's
 * lines go through Report into waiting_, keyed by task number, and Flush prints them: at once on a
 * live display, otherwise only when the tasks before have reported. On a live display the lines of
 * the running files are erased before an ordinary line is printed, and Draw puts them back, so
 * drawn_ must match what stands on the screen. The counters gathered on the way feed the texts of
 * Summary and Interrupted. Nothing here locks, so the calls must not overlap.
 */
#include "cli/progressview.h"

#include <cmath>

#include "cli/cliloudness.h"

// Fractions are dropped, negative times count as 0, and hours do not wrap at a day: 3725.9 gives
// 01:02:05 and 360000 gives 100:00:00.
std::string FormatClock(double seconds) {
  const auto s = static_cast<unsigned long>(seconds < 0 ? 0 : seconds);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02lu:%02lu:%02lu", s / 3600, s % 3600 / 60, s % 60);
  return buf;
}

std::string FormatTaskProgress(const TaskProgress& p, bool japanese) {
  const double elapsed = p.totalMs / 1000.0;
  // Assumes an even pace: 25 % after 10 s leaves 75 * 10 / 25 = 30 s. At 0 % there is no pace to
  // divide by, and dashes are printed.
  const double remaining = p.percent > 0 ? (100.0 - p.percent) * elapsed / p.percent : 0;
  char buf[128];
  std::snprintf(buf, sizeof buf,
                japanese ? "%s%3.0f %%  経過 %s  残り %s" : "%s%3.0f %%  elapsed %s  remaining %s",
                p.firstOfTwoPasses ? (japanese ? "【1パス目】" : "[1st pass] ") : "", p.percent,
                FormatClock(elapsed).c_str(),
                p.percent > 0 ? FormatClock(remaining).c_str() : "--:--:--");
  return buf;
}

// A failure text takes the place of the number and the message; the detail is added in every case.
std::string FormatFailure(const TaskOutcome& outcome, const std::string& message) {
  std::string text;
  if (!outcome.failure.empty()) {
    text = outcome.failure;
  } else if (outcome.error == -2) {
    // The number carries no message: what stopped it was said above (the MP3 library's box).
    text = "not converted (Error No.-002)";
  } else {
    char caption[32];
    std::snprintf(caption, sizeof caption, "Error No.%04d", outcome.error);
    text = caption;
    if (!message.empty()) text += ": " + message;
  }
  if (!outcome.detail.empty()) text += " (" + outcome.detail + ")";
  return text;
}

ProgressView::ProgressView(std::vector<std::string> inputs, bool live, bool japanese,
                           std::FILE* out, std::FILE* err)
    : inputs_(std::move(inputs)), live_(live), japanese_(japanese), out_(out), err_(err) {}

// Each live line ends in a line break, so the cursor rests below the last one, and going up drawn_
// lines reaches the first. Setting drawn_ to 0 makes a second call harmless to the lines above.
void ProgressView::Erase() {
  if (!live_ || drawn_ == 0) return;
  // up to the first live line, then clear to the end of the screen
  std::fprintf(out_, "\r\033[%dA\033[J", drawn_);
  drawn_ = 0;
}

void ProgressView::Draw() {
  if (!live_ || closed_) return;
  Erase();
  // No line may wrap: the cursor goes back up by lines, not by screen rows.
  std::fputs("\033[?7l", out_);
  // Counted in files, long or short alike: 2 finished and one at 50 % make 2.5. Of 10 files after
  // 50 s, that leaves 50 * 7.5 / 2.5 = 150 s.
  double done = static_cast<double>(finished_);
  for (const auto& [task, p] : running_) {
    std::fprintf(out_, "%s  %s\n", FormatTaskProgress(p, japanese_).c_str(), inputs_[task].c_str());
    done += p.percent / 100.0;
    ++drawn_;
  }
  // The whole run's time left, from its pace so far.
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  const double total = static_cast<double>(inputs_.size());
  const std::string left =
      done > 0 && done < total ? FormatClock(wall * (total - done) / done) : "--:--:--";
  if (japanese_)
    std::fprintf(out_, "[%zu/%zu ファイル、音声 %s、経過 %s、全体の残り %s]\n", finished_,
                 inputs_.size(), FormatClock(audioSeconds_).c_str(), FormatClock(wall).c_str(),
                 left.c_str());
  else
    std::fprintf(out_, "[%zu/%zu files, %s of audio, elapsed %s, about %s left]\n", finished_,
                 inputs_.size(), FormatClock(audioSeconds_).c_str(), FormatClock(wall).c_str(),
                 left.c_str());
  ++drawn_;
  // Wrapping goes back on here, or ordinary lines printed later would be cut at the edge.
  std::fputs("\033[?7h", out_);
  std::fflush(out_);
}

// The flush of out_ comes before the write because f may be err_ on the same terminal: a buffered
// erase sequence could otherwise arrive later and clear the new line.
void ProgressView::Print(std::FILE* f, const std::string& line) {
  Erase();
  std::fflush(out_);
  std::fputs(line.c_str(), f);
  std::fputc('\n', f);
  std::fflush(f);
}

void ProgressView::Report(std::size_t task, std::vector<Line> lines) {
  // An empty list is stored too. An interrupted task has no lines, yet its entry lets nextToPrint_
  // pass its number instead of holding back the later ones.
  waiting_[task] = std::move(lines);
  Flush(false);
}

void ProgressView::Flush(bool all) {
  // On a terminal a line is worth more at once; a log or a pipe keeps the inputs' order.
  while (!waiting_.empty()) {
    // In input order, if task 2 reports first it waits; after 0 and then 1 have reported, 1 and 2
    // are printed together. With all set, gaps are passed over and the rest goes out by rising
    // number.
    auto it = live_ || all ? waiting_.begin() : waiting_.find(nextToPrint_);
    if (it == waiting_.end()) break;
    for (const Line& l : it->second) Print(l.error ? err_ : out_, l.text);
    // A live display may print task 2 before task 0, so the number only moves forward.
    if (it->first >= nextToPrint_) nextToPrint_ = it->first + 1;
    waiting_.erase(it);
  }
}

void ProgressView::Started(std::size_t task) {
  running_[task] = TaskProgress{};
}

// Stores without drawing; the next Draw shows it. The entry is made if absent, so this must not
// follow the task's Finished or Lost.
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
  // Interrupted files count here as well, which keeps them out of the files Interrupted calls not
  // started.
  ++finished_;
  audioSeconds_ += outcome.audioSeconds;
  const std::string& in = inputs_[task];
  std::vector<Line> lines;
  // The order of the tests matters: an interrupted file enters none of the summary's counts, and a
  // failure text outranks both the not-audio and the skipped result.
  if (outcome.interrupted) {
    interrupted_.push_back(task);
  } else if (outcome.notAudio && outcome.failure.empty()) {
    ++notAudio_;
    if (!outcome.output.empty())
      lines.push_back({false, (japanese_ ? "コピー " : "copied ") + in + " -> " + outcome.output +
                                  (japanese_ ? "（音声ではありません）" : " (not audio)")});
    else
      lines.push_back({false, (japanese_ ? "スキップ " : "skipped ") + in +
                                  (japanese_ ? "（音声ではありません）" : " (not audio)")});
  } else if (outcome.error != 0 || !outcome.failure.empty()) {
    ++failures_;
    lines.push_back({true, in + ": " + FormatFailure(outcome, message)});
    // The libraries' reasons follow in a form of their own, so the error line stays as scripts
    // read it.
    for (std::size_t at = 0; at < outcome.log.size();) {
      // Empty lines are dropped and the last line needs no line break: "a\n\nb" gives two detail
      // lines.
      std::size_t end = outcome.log.find('\n', at);
      if (end == std::string::npos) end = outcome.log.size();
      if (end > at)
        lines.push_back({true, "wavro-cli: detail: " + outcome.log.substr(at, end - at)});
      at = end + 1;
    }
  } else if (outcome.skipped) {
    ++skipped_;
    lines.push_back({false, (japanese_ ? "スキップ " : "skipped ") + in + " (" + outcome.output +
                                (japanese_ ? " があります）" : " exists)")});
  } else {
    ++converted_;
    std::string line = in + " -> " + outcome.output;
    if (outcome.kept)
      line += japanese_ ? "（出力の形式のままコピー）" : " (copied: already of the type)";
    line += LoudnessNote(outcome.loudness);
    if (!outcome.shortNote.empty()) {
      // A short file is counted in converted_ too.
      ++short_;
      char note[128];
      std::snprintf(note, sizeof note,
                    japanese_ ? "（短い: 宣言された %.2f 秒のうち %.2f 秒）"
                              : " (short: %.2f s of the %.2f s it declares)",
                    japanese_ ? outcome.declaredSeconds : outcome.audioSeconds,
                    japanese_ ? outcome.audioSeconds : outcome.declaredSeconds);
      line += note;
    }
    lines.push_back({false, line});
  }
  Report(task, std::move(lines));
  Draw();
}

// For a task that ends without an outcome; going through Report keeps the input order moving.
void ProgressView::Lost(std::size_t task, const std::string& why) {
  running_.erase(task);
  ++finished_;
  ++failures_;
  Report(task, {{true, inputs_[task] + ": " + why}});
  Draw();
}

// Belongs to no task, so finished_ and nextToPrint_ stay as they are and the line does not wait
// its turn.
void ProgressView::Failed(const std::string& line) {
  ++failures_;
  Print(err_, line);
}

void ProgressView::Note(const std::string& line) {
  Print(out_, line);
}

void ProgressView::Tick() {
  Draw();
}

std::string ProgressView::Summary() const {
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  char buf[256];
  // Short inputs are named only when there are some: the line stays as scripts know it.
  char shortText[64] = "";
  if (short_ > 0)
    std::snprintf(shortText, sizeof shortText, japanese_ ? "、短い %d" : ", %d short", short_);
  if (japanese_)
    std::snprintf(buf, sizeof buf, "変換 %d、失敗 %d、スキップ %d、音声以外 %d%s（%s）", converted_,
                  failures_, skipped_, notAudio_, shortText, FormatClock(wall).c_str());
  else
    std::snprintf(buf, sizeof buf, "%d converted, %d failed, %d skipped, %d not audio%s in %s",
                  converted_, failures_, skipped_, notAudio_, shortText, FormatClock(wall).c_str());
  return buf;
}

void ProgressView::Close() {
  // Releases lines still held behind a task that never reported. Only then is closed_ set, which
  // stops any later Draw.
  Flush(true);
  Erase();
  closed_ = true;
  Print(out_, Summary());
}

// Expects the stopped files to have gone through Finished already. With 10 inputs, 4 converted and
// 2 stopped, finished_ is 6 and 4 are given as not started.
void ProgressView::Interrupted(const std::string& signalName) {
  for (std::size_t task : interrupted_)
    Print(err_, inputs_[task] + (japanese_ ? ": 中断しました。書き込んでいません"
                                           : ": interrupted, not written"));
  char buf[256];
  std::snprintf(
      buf, sizeof buf,
      japanese_ ? "wavro-cli: %s で中断しました。完成した出力 %d を残し、%zu を中止、%zu は未着手"
                : "wavro-cli: interrupted by %s; %d finished output(s) kept, %zu stopped, %zu not "
                  "started",
      signalName.c_str(), converted_, interrupted_.size(), inputs_.size() - finished_);
  Print(err_, buf);
}
