#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/win/winbase.h"
#include "tests/support/testdirs.h"

namespace fs = std::filesystem;

namespace {

using AnswerFn = int (*)();

int CallAnswer(HMODULE module) {
  void* entry = GetProcAddress(module, "WinTestPluginAnswer");
  return entry ? reinterpret_cast<AnswerFn>(entry)() : -1;
}

// Runs the test body in another current folder and goes back afterwards.
class InFolder {
 public:
  explicit InFolder(const fs::path& folder) : old_(fs::current_path()) { fs::current_path(folder); }
  ~InFolder() { fs::current_path(old_); }

 private:
  fs::path old_;
};

// A library loaded while this file's globals are made, as a program loads its resource library:
// this file is initialised before the library under test, so the loader's own tables must not
// depend on having been initialised first.
struct LoadedAtStart {
  LoadedAtStart()
      : module(LoadLibraryA("libm.so.6")), found(GetProcAddress(module, "cos") != nullptr) {}
  ~LoadedAtStart() { FreeLibrary(module); }
  HMODULE module;
  bool found;
};
const LoadedAtStart g_loadedAtStart;

}  // namespace

TEST(LoadLibrary, WorksWhileTheProgramsGlobalsAreMade) {
  EXPECT_NE(g_loadedAtStart.module, nullptr);
  EXPECT_TRUE(g_loadedAtStart.found);
}

TEST(LoadLibrary, FindsADllNameAsLibSoInTheProgramFolder) {
  // The extension compares without case; a name without one is a ".dll" name.
  for (const char* name : {"wintestplugin.dll", "wintestplugin.DLL", "wintestplugin"}) {
    HMODULE module = LoadLibraryA(name);
    ASSERT_NE(module, nullptr) << name;
    EXPECT_EQ(CallAnswer(module), 42);
    EXPECT_EQ(GetProcAddress(module, "NoSuchEntry"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));

    char path[MAX_PATH];
    const DWORD n = GetModuleFileNameA(module, path, MAX_PATH);
    EXPECT_EQ(std::string(path, n), (wavro::test::ProgramDir() / "libwintestplugin.so").string());
    EXPECT_EQ(FreeLibrary(module), TRUE);
    EXPECT_EQ(FreeLibrary(module), FALSE);
  }
}

TEST(LoadLibrary, NeverTakesALibraryFromTheCurrentFolder) {
  const fs::path dir = wavro::test::TestDir();
  fs::copy_file(wavro::test::ProgramDir() / "libwintestplugin.so", dir / "libwintesthere.so");
  {
    InFolder here(dir);
    EXPECT_EQ(LoadLibraryA("wintesthere.dll"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
    // A relative folder is taken from the program's folder too.
    EXPECT_EQ(LoadLibraryA("./wintesthere.dll"), nullptr);
    EXPECT_EQ(LoadLibraryA(".\\wintesthere.dll"), nullptr);
  }
  // Named with its folder (either separator), the same file loads.
  for (const std::string& name :
       {(dir / "wintesthere.dll").string(), (dir / "libwintesthere.so").string(),
        dir.string() + "\\wintesthere.dll"}) {
    HMODULE module = LoadLibraryA(name.c_str());
    ASSERT_NE(module, nullptr) << name;
    EXPECT_EQ(CallAnswer(module), 42);
    FreeLibrary(module);
  }
}

TEST(LoadLibrary, FallsBackToTheSystemSearchAndFailsCleanly) {
  HMODULE libm = LoadLibraryA("libm.so.6");  // not in the program's folder
  ASSERT_NE(libm, nullptr);
  EXPECT_NE(GetProcAddress(libm, "cos"), nullptr);
  EXPECT_EQ(FreeLibrary(libm), TRUE);

  EXPECT_EQ(LoadLibraryA("nosuchlibrary.dll"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  EXPECT_EQ(LoadLibraryA(""), nullptr);
  EXPECT_EQ(LoadLibraryA(nullptr), nullptr);
  EXPECT_EQ(GetProcAddress(nullptr, "cos"), nullptr);
  EXPECT_EQ(FreeLibrary(nullptr), FALSE);
}

// ld.so reads LD_LIBRARY_PATH only at start, so the case of a relative entry runs in a new process:
// this test program again, started in a folder holding the library, running only this test. An
// empty entry is the current folder to ld.so too.
TEST(LoadLibrary, ARelativeLibraryPathDoesNotReachTheCurrentFolder) {
  if (std::getenv("WAVRO_LOADLIBRARY_PROBE") != nullptr) {
    // The probe: 2 when the system search itself does not see the planted library (the set-up
    // failed), 1 when LoadLibraryA took it, 3 when it refused it only after loading it (its
    // initialisers ran), 0 when it refused it.
    const bool taken = LoadLibraryA("wintesthere.dll") != nullptr;
    const bool ran = std::getenv("WINTEST_PLUGIN_LOADED") != nullptr;
    void* direct = ::dlopen("libwintesthere.so", RTLD_NOW);
    if (direct != nullptr) ::dlclose(direct);
    std::error_code ec;
    fs::remove_all(wavro::test::TestDir(), ec);  // _exit skips the harness's own clean-up
    ::_exit(direct == nullptr ? 2 : taken ? 1 : ran ? 3 : 0);
  }
  const fs::path dir = wavro::test::TestDir();
  fs::copy_file(wavro::test::ProgramDir() / "libwintestplugin.so", dir / "libwintesthere.so");
  fs::create_directory(dir / "sub");
  const std::string self = (wavro::test::ProgramDir() / "platform_win_tests").string();
  for (const char* libraryPath : {".", "/nonexistent::/nonexistent2", "sub/.."}) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (::chdir(dir.c_str()) != 0) ::_exit(4);
      ::setenv("LD_LIBRARY_PATH", libraryPath, 1);
      ::setenv("WAVRO_LOADLIBRARY_PROBE", "1", 1);
      ::unsetenv("WINTEST_PLUGIN_LOADED");  // set here when this process loaded the plugin
      ::execl(self.c_str(), self.c_str(),
              "--gtest_filter=LoadLibrary.ARelativeLibraryPathDoesNotReachTheCurrentFolder",
              static_cast<char*>(nullptr));
      ::_exit(5);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "LD_LIBRARY_PATH=" << libraryPath;
  }
}
