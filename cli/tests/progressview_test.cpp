/*
 * Checks the text that progress reporting produces, by driving a view with made-up events instead
 * of real conversions. Two of the tests hand the view an in-memory stream for its output and a
 * temporary file for its errors, feed it starts and results, close it, and then search the
 * captured text. The third calls the failure formatter directly on a table of outcomes.
 */
#include "cli/progressview.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

namespace {

// A terminal moves the cursor up by screen rows; a line that wraps would leave its second row
// behind. Every live line is drawn with wrapping off, and wrapping is on again after each frame.
TEST(ProgressView, LiveLinesNeverWrap) {
  char* outText = nullptr;
  size_t outSize = 0;
  std::FILE* out = ::open_memstream(&outText, &outSize);
  std::FILE* err = std::tmpfile();
  ASSERT_TRUE(out && err);
  // At 212 characters the name is far wider than a usual terminal, so a drawn line holding it
  // would wrap.
  const std::string longName = "/music/" + std::string(200, 'x') + ".flac";
  {
    // The view holds both streams, so its block ends, and its destructor runs, before they are
    // closed.
    ProgressView view({longName, longName}, true, false, out, err);
    view.Started(0);
    view.Started(1);
    view.Progress(0, {40, 1000, false});
    view.Tick();
    view.Warning(1, "a warning");
    view.Finished(0, TaskOutcome{}, "");
    view.Close();
  }
  // Closing flushes the stream and settles outText and outSize; the buffer then belongs to the
  // test, which copies and frees it.
  std::fclose(out);
  const std::string text(outText, outSize);
  std::free(outText);
  std::fclose(err);

  bool wrapOff = false;
  int liveLines = 0;
  size_t lineStart = 0;
  // Replays the wrap switches in order, so each line is judged by the state in force at its
  // newline.
  for (size_t i = 0; i < text.size(); ++i) {
    if (text.compare(i, 5, "\033[?7l") == 0) wrapOff = true;
    if (text.compare(i, 5, "\033[?7h") == 0) wrapOff = false;
    if (text[i] != '\n') continue;
    const std::string line = text.substr(lineStart, i - lineStart);
    // the finished file's line above the live ones wraps like any report line
    if (line.find(longName) != std::string::npos && line.find(" -> ") == std::string::npos) {
      EXPECT_TRUE(wrapOff) << "a live line was drawn with wrapping on";
      ++liveLines;
    }
    lineStart = i + 1;
  }
  // Without a minimum, output that never showed the names would pass with nothing checked.
  EXPECT_GE(liveLines, 3);
  EXPECT_FALSE(wrapOff) << "wrapping stays off after the view";
}

TEST(ProgressView, FailureLines) {
  const auto outcome = [](int error, std::string detail, std::string failure = {}) {
    TaskOutcome o;
    o.error = error;
    o.detail = std::move(detail);
    o.failure = std::move(failure);
    return o;
  };
  // Numbers are padded to four places, sign included: 915 gives 0915 and -2 gives -002. The
  // message's own trailing space plus the one before the bracket makes the double space. A failure
  // text stands alone, without a number.
  const struct {
    TaskOutcome outcome;
    const char* message;
    const char* line;
  } cases[] = {
      {outcome(915, "no such file"), "The file format is not correspondence. ",
       "Error No.0915: The file format is not correspondence.  (no such file)"},
      {outcome(6001, "cannot create /x/a.mp3: Permission denied"), "The file doesn't open. ",
       "Error No.6001: The file doesn't open.  (cannot create /x/a.mp3: Permission denied)"},
      // no empty caption for the silent number
      {outcome(-2, ""), "", "not converted (Error No.-002)"},
      {outcome(0, "", "not converted: a.flac is converted to the same file a.mp3"), "",
       "not converted: a.flac is converted to the same file a.mp3"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatFailure(c.outcome, c.message), c.line);
}

TEST(ProgressView, TheSummaryCountsEachKindInTheLanguageOfTheMessages) {
  for (const bool japanese : {false, true}) {
    char* outText = nullptr;
    size_t outSize = 0;
    std::FILE* out = ::open_memstream(&outText, &outSize);
    std::FILE* err = std::tmpfile();
    {
      ProgressView view({"a", "b", "c", "d", "e"}, false, japanese, out, err);
      TaskOutcome skipped, notAudio, failed;
      skipped.skipped = true;
      notAudio.notAudio = true;
      failed.error = 901;
      // finished out of order, reported in the inputs' order
      view.Finished(1, skipped, "");
      view.Finished(0, TaskOutcome{}, "");
      view.Finished(3, notAudio, "");
      view.Finished(2, failed, "Voice writing failure");
      view.Finished(4, TaskOutcome{}, "");
      view.Close();
      // Only the outcome with error 901 counts; skipped and non-audio inputs are not failures.
      EXPECT_EQ(view.Failures(), 1);
    }
    std::fclose(out);
    const std::string text(outText, outSize);
    std::free(outText);
    std::fclose(err);
    EXPECT_LT(text.find("a -> "), text.find("b ("));
    EXPECT_LT(text.find("b ("), text.find("d ("));
    // Inputs 0 and 4 make the 2 converted. The elapsed time is matched literally, so the run must
    // show zero seconds.
    EXPECT_NE(text.find(japanese ? "変換 2、失敗 1、スキップ 1、音声以外 1（00:00:00）"
                                 : "2 converted, 1 failed, 1 skipped, 1 not audio in 00:00:00"),
              std::string::npos)
        << text;
  }
}

}  // namespace
