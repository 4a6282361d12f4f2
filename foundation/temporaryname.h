#pragma once
// The temporary file (or folder) an output is written in before it takes its own name, as every
// front end names it: ".NAME.WRITER.XXXXXX.part". WRITER says which process on which machine in
// which boot writes it, so that a later run can tell the leftovers of a killed one from a file
// another run is writing at this moment.

#include <functional>
#include <string>

// Whether a file name is that of a temporary output: ".NAME.XXXXXX.part" (older versions, with no
// writer) or ".NAME.WRITER.XXXXXX.part", with six letters or digits that make it unique.
bool IsTemporaryOutputName(const std::string& fileName);

// "HOST-BOOT-PID": eight hex digits of this machine's id, eight of its boot's, the process id.
std::string WriterToken();

// The writer's lock on its temporary file or folder (open at fd), held for as long as the
// descriptor is open: a leftover is removed only when its lock can be taken. False when another
// holds it.
bool LockTemporaryOutput(int fd);

// Whether the process that writes the temporary file of this name is known to be gone: the
// name is of this machine, and of an earlier boot or of a process that no longer runs. A name
// of another machine, of a boot that could not be read, or without a writer (an older form), is
// never taken for a leftover.
bool TemporaryWriterIsGone(const std::string& fileName);

// Removes the temporary outputs in the folder open at folderFd (not below it) whose writer is
// gone, whose lock is free and which belong to this user: the files, and the folders through
// removeFolder (given the name, called with the lock held; true when it removed it), which are
// left alone without one. The number removed.
int RemoveStaleTemporaryOutputs(int folderFd,
                                const std::function<bool(const std::string&)>& removeFolder = {});
