#pragma once
// The diagnostic log: what the platform layer knows about a failure beyond the error number the
// user is shown (a library's own message, a system error). Nothing is written anywhere until a
// program names where the lines go.

#include <functional>
#include <string>

namespace wavro::diag {

// Receives one line at a time (no line break), from whatever thread reported it; calls are
// serialised.
using Sink = std::function<void(const std::string& line)>;

// Replaces where the lines go; an empty function drops them again.
void SetSink(Sink sink);
// One failure's description.
void Error(const std::string& line);

// The window program's log, chosen by an environment variable: "1" writes the lines to standard
// error, any other value except "0" and empty appends them to the file it names (created with
// mode 0600). False when the variable asks for nothing or the file cannot be opened.
bool LogToEnvironment(const char* variable = "WAVRO_LOG");

}  // namespace wavro::diag
