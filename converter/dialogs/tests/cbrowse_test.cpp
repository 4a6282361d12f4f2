/*
 * Checks the folder browser without showing one: a handler plays the user and records what the
 * browser was opened with. Answer installs it, Browse then runs through it, and seen keeps the
 * latest opening. The handler captures the fixture, so TearDown removes it.
 */
#include "converter/dialogs/cbrowse.h"

#include <gtest/gtest.h>

#include "platform/afx/afxshell.h"

namespace {

struct Seen {
  std::string title;
  UINT flags = 0;
  HWND owner = nullptr;
  std::string preselected;
};

class BrowseTest : public ::testing::Test {
 protected:
  // The user presses OK on the preselected folder (answer empty), picks answer, or cancels.
  void Answer(std::optional<std::string> answer, bool takePreselected) {
    afx::SetFolderBrowserHandlerForTesting(
        [this, answer, takePreselected](const BROWSEINFOA& info,
                                        const std::string& selected) -> std::optional<std::string> {
          seen = {info.lpszTitle, info.ulFlags, info.hwndOwner, selected};
          // Takes precedence over answer; when this is false and answer is empty, the browser
          // counts as cancelled.
          if (takePreselected) return selected;
          return answer;
        });
  }
  void TearDown() override { afx::SetFolderBrowserHandlerForTesting({}); }
  Seen seen;
};

TEST_F(BrowseTest, OkOnTheStartFolderGivesItWithoutTrailingSeparators) {
  struct Case {
    const char* start;
    const char* result;
  };
  for (const Case& c :
       {Case{"/music/", "/music"}, Case{"/music//", "/music"}, Case{"/music", "/music"},
        Case{"/", "/"}, Case{"/音楽/アルバム\\", "/音楽/アルバム"}}) {
    Answer(std::nullopt, true);
    CBrowse browse;
    EXPECT_EQ(browse.Browse(c.start, nullptr), c.result) << c.start;
    EXPECT_EQ(seen.preselected, c.start);
  }
  EXPECT_EQ(seen.title, "フォルダの選択");
  // 0x01 file system folders only, 0x10 edit box and 0x40 new dialog style.
  EXPECT_EQ(seen.flags, 0x51u);
  EXPECT_EQ(seen.owner, nullptr);
}

TEST_F(BrowseTest, CancelGivesTheStartFolderExactlyAsPassed) {
  Answer(std::nullopt, false);
  CBrowse browse;
  EXPECT_EQ(browse.Browse("/music/", nullptr), "/music/");
  EXPECT_EQ(browse.Browse("", nullptr), "");
}

TEST_F(BrowseTest, AnotherChoiceAndADeepFolderComeBackWhole) {
  // 7 + 400 + 1 = 408 characters, well beyond 260; only the final slash may be missing from the
  // result.
  const std::string deep = "/music/" + std::string(400, 'd') + "/";
  Answer(deep, false);
  CBrowse browse;
  EXPECT_EQ(browse.Browse("/music/", nullptr), deep.substr(0, deep.size() - 1));
}

}  // namespace
