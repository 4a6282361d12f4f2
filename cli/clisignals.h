#pragma once
// SIGINT, SIGTERM and SIGHUP end a run: the conversions in flight stop and remove their
// temporary files, finished outputs stay. A second signal to the process that installed the
// handlers ends it at once, removing the temporary file of its own conversion first.

// Installs the handlers, except for a signal the caller ignores; SIGPIPE is ignored as well.
void InstallInterruptHandlers();
// SIGTERM stops the conversion in any case: a worker's parent asks that way, also when the
// caller ignores the signal.
void HandleStopRequests();
// The first signal that asked the run to end, 0 while none came.
int InterruptSignal();
// The temporary output being written in this process: the file in its private folder, reached
// by the folder's descriptor, and the folder's name in the output's folder. The names are copied.
void SetInFlightOutput(int folderFd, const char* file, int parentFd, const char* folder);
void ClearInFlightOutput();
// The signal's name: "SIGINT", "SIGTERM", "SIGHUP".
const char* SignalName(int signal);
