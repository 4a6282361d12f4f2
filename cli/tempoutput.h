#pragma once
// The hidden folder an output is written in before it takes its name: ".NAME.WRITER.XXXXXX.part".
// WRITER says which process on which machine in which boot writes it, so that a later run can
// tell the leftovers of a killed run from a file another run is writing at this moment.

#include <string>

#include "foundation/temporaryname.h"

// Removes the temporary outputs in the folder (not below it) whose writer is gone and which
// belong to this user (the private folders, and the files of older versions); the number removed.
int RemoveStaleTemporaryOutputs(const std::string& folder);
