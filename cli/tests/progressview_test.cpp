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
  const std::string longName = "/music/" + std::string(200, 'x') + ".flac";
  {
    ProgressView view({longName, longName}, true, false, out, err);
    view.Started(0);
    view.Started(1);
    view.Progress(0, {40, 1000, false});
    view.Tick();
    view.Warning(1, "a warning");
    view.Finished(0, TaskOutcome{}, "");
    view.Close();
  }
  std::fclose(out);
  const std::string text(outText, outSize);
  std::free(outText);
  std::fclose(err);

  bool wrapOff = false;
  int liveLines = 0;
  size_t lineStart = 0;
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
  EXPECT_GE(liveLines, 3);
  EXPECT_FALSE(wrapOff) << "wrapping stays off after the view";
}

}  // namespace
