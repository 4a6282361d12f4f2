#include "cli/clisignals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <initializer_list>

namespace {

volatile sig_atomic_t g_signal = 0;
pid_t g_installer = 0;
// Written only outside the handler, read inside it: the temporary output's private folder and
// the file in it, which the handler can remove as they are.
char g_inFlightFile[4096];
char g_inFlightFolder[4096];
int g_inFlightDir = -1;
int g_inFlightParent = -1;
volatile sig_atomic_t g_haveInFlight = 0;

void OnSignal(int sig) {
  if (g_signal != 0 && ::getpid() == g_installer) {
    if (g_haveInFlight) {
      ::unlinkat(g_inFlightDir, g_inFlightFile, 0);
      ::unlinkat(g_inFlightParent, g_inFlightFolder, AT_REMOVEDIR);
    }
    ::_exit(128 + g_signal);
  }
  // Workers only note it: their parent forwards a signal the terminal also sent them.
  if (g_signal == 0) g_signal = sig;
}

void Handle(int sig) {
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no restart: a waiting poll or read returns to look at the request
  ::sigaction(sig, &sa, nullptr);
}

}  // namespace

void InstallInterruptHandlers() {
  g_installer = ::getpid();
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    // What the caller ignores stays ignored: nohup, and the background jobs of a script, which
    // a Ctrl-C meant for the script must not end.
    struct sigaction old {};
    if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    Handle(sig);
  }
  std::signal(SIGPIPE, SIG_IGN);
  // Past a file-size limit a write fails with EFBIG, which the writer reports like a full disk;
  // the signal would end the conversion without a word and leave its temporary file.
  std::signal(SIGXFSZ, SIG_IGN);
}

void HandleStopRequests() {
  Handle(SIGTERM);
}

int InterruptSignal() {
  return g_signal;
}

void SetInFlightOutput(int folderFd, const char* file, int parentFd, const char* folder) {
  g_haveInFlight = 0;
  if (file == nullptr || folder == nullptr || std::strlen(file) >= sizeof g_inFlightFile ||
      std::strlen(folder) >= sizeof g_inFlightFolder)
    return;
  std::memcpy(g_inFlightFile, file, std::strlen(file) + 1);
  std::memcpy(g_inFlightFolder, folder, std::strlen(folder) + 1);
  g_inFlightDir = folderFd;
  g_inFlightParent = parentFd;
  g_haveInFlight = 1;
}

void ClearInFlightOutput() {
  g_haveInFlight = 0;
}

const char* SignalName(int signal) {
  switch (signal) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
    default:
      return "a signal";
  }
}
