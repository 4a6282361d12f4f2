#pragma once

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

namespace wavro::test {

// The folder that belongs to the running test: created empty before the test starts and removed
// after it ends. Write every file a test makes below it.
std::filesystem::path TestDir();

// TestDir() / name as a narrow path.
std::string TestPath(const std::string& name);

// The private configuration folder of the running test; XDG_CONFIG_HOME points at it while the
// test runs, so nothing touches the user's real settings.
std::filesystem::path TestConfigDir();

// Folder of the running test program (build/bin), where programs and shared libraries lie.
std::filesystem::path ProgramDir();

// Gives every test its own folder and configuration folder. Installed by the test main.
class PerTestFolders : public ::testing::EmptyTestEventListener {
 public:
  // deathTestChild: this process runs one death test for the process that started it.
  explicit PerTestFolders(bool deathTestChild = false);
  void OnTestStart(const ::testing::TestInfo& info) override;
  void OnTestEnd(const ::testing::TestInfo& info) override;
};

// The folder for what the test program's Qt keeps for the user's session (XDG_RUNTIME_DIR)
// before its first test starts, when the environment names none: Qt would make one in the
// temporary folder and leave it there. Removed with this object.
class ProgramRuntimeFolder {
 public:
  ProgramRuntimeFolder();
  ~ProgramRuntimeFolder();
  ProgramRuntimeFolder(const ProgramRuntimeFolder&) = delete;
  ProgramRuntimeFolder& operator=(const ProgramRuntimeFolder&) = delete;

 private:
  std::filesystem::path m_folder;
};

}  // namespace wavro::test
