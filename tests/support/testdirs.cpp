#include "tests/support/testdirs.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace wavro::test {
namespace {

fs::path g_testDir;

fs::path MakeUniqueDir() {
  std::string base = (fs::temp_directory_path() / "wavro-test-XXXXXX").string();
  if (::mkdtemp(base.data()) == nullptr) throw std::runtime_error("cannot create a test folder");
  return fs::path(base);
}

}  // namespace

PerTestFolders::PerTestFolders(bool deathTestChild) {
  // A death test of the "threadsafe" style runs the test again in a new process, which gets no
  // test events and ends inside the test: it works in the folders of the test that started it
  // (named in the environment), so nothing it makes outlives that test.
  if (const char* dir = std::getenv("WAVRO_TEST_DIR"); deathTestChild && dir != nullptr)
    g_testDir = dir;
}

fs::path TestDir() {
  if (g_testDir.empty())
    g_testDir = MakeUniqueDir();  // outside a running test (environment set-up)
  return g_testDir;
}

std::string TestPath(const std::string& name) {
  return (TestDir() / name).string();
}

fs::path TestConfigDir() {
  return TestDir() / ".config";
}

fs::path ProgramDir() {
  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::current_path() : self.parent_path();
}

void PerTestFolders::OnTestStart(const ::testing::TestInfo&) {
  g_testDir = MakeUniqueDir();
  ::setenv("WAVRO_TEST_DIR", g_testDir.c_str(), 1);
  fs::create_directories(TestConfigDir());
  ::setenv("XDG_CONFIG_HOME", TestConfigDir().c_str(), 1);
  // The window directory lives in XDG_RUNTIME_DIR: a private one per test, so no test sends to
  // the user's own Jotter, or to the viewer of a test running beside it. A helper process that a
  // test starts keeps the folder of that test (WAVRO_TEST_RUNTIME_OWNER names the process that
  // made it), so the two still meet.
  const char* owner = std::getenv("WAVRO_TEST_RUNTIME_OWNER");
  if (owner != nullptr && std::atol(owner) != static_cast<long>(::getpid())) return;
  const fs::path runtime = g_testDir / "run";
  fs::create_directories(runtime);
  fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
  ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  ::setenv("WAVRO_TEST_RUNTIME_OWNER", std::to_string(::getpid()).c_str(), 1);
}

void PerTestFolders::OnTestEnd(const ::testing::TestInfo& info) {
  std::error_code ec;
  // Keep the files of a failed test for a look; WAVRO_KEEP_TEST_DIRS keeps all of them.
  const bool keep = std::getenv("WAVRO_KEEP_TEST_DIRS") != nullptr ||
                    (info.result() != nullptr && info.result()->Failed());
  if (keep)
    std::fprintf(stderr, "test files kept in %s\n", g_testDir.c_str());
  else
    fs::remove_all(g_testDir, ec);
  g_testDir.clear();
}

ProgramRuntimeFolder::ProgramRuntimeFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] != '\0') return;
  m_folder = MakeUniqueDir();
  fs::permissions(m_folder, fs::perms::owner_all, fs::perm_options::replace);
  ::setenv("XDG_RUNTIME_DIR", m_folder.c_str(), 1);
}

ProgramRuntimeFolder::~ProgramRuntimeFolder() {
  if (m_folder.empty()) return;
  std::error_code ec;
  fs::remove_all(m_folder, ec);
}

}  // namespace wavro::test
