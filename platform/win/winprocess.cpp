#include "platform/win/winprocess.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/win/winbase.h"
#include "platform/win/windowdirectory.h"
#include "platform/win/winevent.h"
#include "platform/win/winhandle.h"

extern char** environ;

namespace {

class ProcessObject final : public winhandle::KernelObject {
 public:
  explicit ProcessObject(pid_t pid) : pid_(pid) {}
  // Closing the handle leaves the program running; someone still has to collect its end.
  ~ProcessObject() override {
    if (!Ended()) std::thread([pid = pid_] { ::waitpid(pid, nullptr, 0); }).detach();
  }

  pid_t Pid() const { return pid_; }

  // True once the program has ended; reaps it so no zombie is left.
  bool Ended() {
    std::lock_guard lock(mutex_);
    if (ended_) return true;
    int status = 0;
    const pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == pid_ || (r < 0 && errno == ECHILD)) ended_ = true;
    return ended_;
  }

  DWORD Wait(DWORD ms) override {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!Ended()) {
      if (ms != INFINITE && std::chrono::steady_clock::now() >= deadline) return WAIT_TIMEOUT;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return WAIT_OBJECT_0;
  }

 private:
  const pid_t pid_;
  std::mutex mutex_;
  bool ended_ = false;
};

}  // namespace

BOOL CreateProcessA(LPCSTR applicationName, LPSTR commandLine, void* /*processAttributes*/,
                    void* /*threadAttributes*/, BOOL /*inheritHandles*/, DWORD creationFlags,
                    void* environment, LPCSTR currentDirectory, LPSTARTUPINFOA startupInfo,
                    LPPROCESS_INFORMATION processInformation) {
  if (applicationName == nullptr || creationFlags != 0 || environment != nullptr ||
      currentDirectory != nullptr || startupInfo == nullptr || processInformation == nullptr) {
    SetLastError(static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    return FALSE;
  }
  const std::string program = applicationName;
  std::vector<std::string> args{program};
  if (commandLine != nullptr) {
    std::istringstream words(commandLine);
    std::string word;
    bool first = true;
    while (words >> word) {
      if (!first) args.push_back(word);
      first = false;
    }
  }
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  // A program started here is a window program of its own, as on the platform, where it has no
  // console in common with its starter: in a session of its own, a Ctrl+C or a hang-up meant for
  // the starter's terminal does not end it.
  posix_spawnattr_t attributes;
  ::posix_spawnattr_init(&attributes);
  ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  // Descriptors are opened close-on-exec throughout this layer, so nothing is inherited.
  const int spawned =
      ::posix_spawn(&pid, program.c_str(), nullptr, &attributes, argv.data(), environ);
  ::posix_spawnattr_destroy(&attributes);
  if (spawned != 0) {
    SetLastError(static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    return FALSE;
  }
  processInformation->hProcess = winhandle::Register(std::make_shared<ProcessObject>(pid));
  processInformation->hThread = nullptr;
  processInformation->dwProcessId = static_cast<DWORD>(pid);
  processInformation->dwThreadId = 0;
  return TRUE;
}

DWORD WaitForInputIdle(HANDLE process, DWORD ms) {
  auto object = winhandle::FindAs<ProcessObject>(process);
  if (!object) return WAIT_FAILED;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    if (wavro::win::IsProcessInputIdle(object->Pid())) return 0;
    if (object->Ended()) return WAIT_FAILED;
    if (ms != INFINITE && std::chrono::steady_clock::now() >= deadline) return WAIT_TIMEOUT;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}
