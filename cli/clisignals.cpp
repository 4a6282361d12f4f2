#include "cli/clisignals.h"

#include <signal.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <initializer_list>

namespace {

volatile sig_atomic_t g_signal = 0;
pid_t g_installer = 0;
// Written only outside the handler, read inside it; a path the handler can unlink as it is.
char g_inFlight[4096];
volatile sig_atomic_t g_haveInFlight = 0;

void OnSignal(int sig) {
  if (g_signal != 0 && ::getpid() == g_installer) {
    if (g_haveInFlight) ::unlink(g_inFlight);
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
}

void HandleStopRequests() {
  Handle(SIGTERM);
}

int InterruptSignal() {
  return g_signal;
}

void SetInFlightFile(const char* path) {
  g_haveInFlight = 0;
  if (path == nullptr || std::strlen(path) >= sizeof g_inFlight) return;
  std::memcpy(g_inFlight, path, std::strlen(path) + 1);
  g_haveInFlight = 1;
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
