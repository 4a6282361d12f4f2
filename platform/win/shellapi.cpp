/*
 * Opens a file or address by starting xdg-open and turning its exit status into the numbers the
 * Windows call gives back. ShellExecuteA first looks for a test handler, which gets the call's
 * arguments and alone decides the result. Without one it checks the verb, parameters and file,
 * settles the target as an address or an absolute path, and passes it to RunOpener. That waits for
 * the child process, so the calling thread blocks until the opener exits.
 */
#include "platform/win/shellapi.h"

#include <fcntl.h>
#include <spawn.h>
#include <strings.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <filesystem>
#include <mutex>
#include <utility>

#include "foundation/posixio.h"

extern char** environ;

namespace {

constexpr const char* kOpener = "xdg-open";
// What ShellExecute gives back on success: any value above 32.
constexpr int kOpened = 42;

std::mutex g_handlerMutex;
std::function<int(const wavro::win::ShellExecuteCall&)> g_handler;

HINSTANCE AsResult(int value) {
  return reinterpret_cast<HINSTANCE>(static_cast<std::intptr_t>(value));
}

// "https://…", "file:///…", "mailto:…": handed over as they are.
bool IsAddress(const std::string& target) {
  // A mail address has no "//", so the scheme check below would take it for a relative file name.
  if (target.rfind("mailto:", 0) == 0) return true;
  const std::size_t colon = target.find("://");
  if (colon == std::string::npos || colon == 0) return false;
  for (std::size_t i = 0; i < colon; ++i) {
    const unsigned char c = static_cast<unsigned char>(target[i]);
    if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return false;
  }
  return true;
}

// An absolute path, so that the opener never mistakes a name for one of its options.
std::string Absolute(const std::string& file, LPCSTR directory) {
  std::filesystem::path path(file);
  if (path.is_absolute()) return file;
  std::error_code error;
  const std::filesystem::path base = directory != nullptr && directory[0] != '\0'
                                         ? std::filesystem::path(directory)
                                         : std::filesystem::current_path(error);
  // The base is made absolute first because directory may itself be relative: in /home/me,
  // directory "music" and file "../a.mp3" give /home/me/a.mp3. The ".." is removed by text alone,
  // without looking at links.
  return (std::filesystem::absolute(base, error) / path).lexically_normal().string();
}

int RunOpener(const std::string& target) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  char* argv[] = {const_cast<char*>(kOpener), const_cast<char*>(target.c_str()), nullptr};
  pid_t pid = 0;
  // posix_spawnp returns the error number itself and does not report through errno.
  const int spawned = ::posix_spawnp(&pid, kOpener, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return SE_ERR_NOASSOC;  // no opener on this system

  int status = 0;
  if (RetryOnInterrupt([&] { return ::waitpid(pid, &status, 0); }) < 0) return SE_ERR_OOM;
  // A child ended by a signal has no exit code to translate.
  if (!WIFEXITED(status)) return SE_ERR_ACCESSDENIED;
  // The opener's own exit codes: 2 no such file, 3 no program for it, 1 and 4 other failures.
  switch (WEXITSTATUS(status)) {
    case 0:
      return kOpened;
    case 2:
      return SE_ERR_FNF;
    case 3:
      return SE_ERR_NOASSOC;
    default:
      return SE_ERR_ACCESSDENIED;
  }
}

}  // namespace

HINSTANCE ShellExecuteA(HWND /*hwnd*/, LPCSTR operation, LPCSTR file, LPCSTR parameters,
                        LPCSTR directory, int showCmd) {
  std::function<int(const wavro::win::ShellExecuteCall&)> handler;
  {
    // The handler is copied under the lock and called outside it, so it may set another handler
    // without a deadlock.
    std::lock_guard lock(g_handlerMutex);
    handler = g_handler;
  }
  if (handler) {
    return AsResult(handler({operation ? operation : "", file ? file : "",
                             parameters ? parameters : "", directory ? directory : "", showCmd}));
  }

  if (operation != nullptr && operation[0] != '\0' && ::strcasecmp(operation, "open") != 0)
    return AsResult(SE_ERR_NOASSOC);
  if (parameters != nullptr && parameters[0] != '\0') return AsResult(SE_ERR_NOASSOC);
  if (file == nullptr || file[0] == '\0') return AsResult(SE_ERR_FNF);

  const std::string target = IsAddress(file) ? std::string(file) : Absolute(file, directory);
  return AsResult(RunOpener(target));
}

namespace wavro::win {

void SetShellExecuteHandlerForTesting(std::function<int(const ShellExecuteCall&)> handler) {
  std::lock_guard lock(g_handlerMutex);
  g_handler = std::move(handler);
}

}  // namespace wavro::win
