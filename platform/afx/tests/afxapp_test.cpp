#include "platform/afx/afxapp.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Qt is given only the program's name, so its switches reach the program as file names; the
// first "--" ends the options and is no file.
TEST(ProgramArguments, QtSwitchesAreFilesAndTheFirstDoubleDashEndsTheOptions) {
  struct Case {
    std::vector<std::string> argv;
    std::vector<std::string> arguments;
  };
  const std::vector<Case> cases = {
      {{"Wavro"}, {}},
      {{"Wavro", "-stylesheet=x.qss"}, {"-stylesheet=x.qss"}},
      {{"Wavro", "-platform", "xcb", "-reverse"}, {"-platform", "xcb", "-reverse"}},
      {{"Wavro", "--", "x"}, {"x"}},
      {{"Wavro", "--", "--"}, {"--"}},
      {{"Jotter", "a.csv", "--", "-reverse"}, {"a.csv", "-reverse"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> copy = c.argv;
    std::vector<char*> argv;
    for (std::string& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    EXPECT_EQ(afx::ProgramArguments(static_cast<int>(c.argv.size()), argv.data()), c.arguments)
        << c.argv.back();
  }
}

}  // namespace
