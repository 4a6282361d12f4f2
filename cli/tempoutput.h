#pragma once
// The hidden folder an output is written in before it takes its name: ".NAME.WRITER.XXXXXX.part".
// WRITER says which process on which machine in which boot writes it, so that a later run can
// tell the leftovers of a killed run from a file another run is writing at this moment.

#include <string>

// "HOST-BOOT-PID": eight hex digits of this machine's id, eight of its boot's, the process id.
std::string WriterToken();

// Whether the process that writes the temporary file of this name is known to be gone: the
// name is of this machine, and of an earlier boot or of a process that no longer runs. A name
// of another machine, or without a writer (an older form), is never taken for a leftover.
bool TemporaryWriterIsGone(const std::string& fileName);

// Removes the temporary outputs in the folder (not below it) whose writer is gone and which
// belong to this user (the private folders, and the files of older versions); the number removed.
int RemoveStaleTemporaryOutputs(const std::string& folder);
