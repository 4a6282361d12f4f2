#pragma once
// Whole-file replacement under an exclusive lock, for the INI and registry files: the new text is
// written to a temporary file in the same folder and renamed over the old one, so readers see
// either the old or the new file, never a mix; the lock makes concurrent writers take turns, and
// each reads the file again under the lock before it edits.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace winfile {

// The file's bytes; nullopt when it does not exist or cannot be read.
std::optional<std::string> ReadWholeFile(const std::string& path);

enum class LockOn {
  // flock on the file itself (checked again after locking, since a writer renames a new file
  // over it); leaves no extra file beside it. A file that exists but cannot be written fails.
  TheFile,
  // flock on path + ".lock", which stays beside the file.
  LockFile,
};

// Edit gets the current text (nullopt when there is no file) and returns the new text, or nullopt
// to leave the file as it is. False when the file could not be written (the folder must exist).
using Editor = std::function<std::optional<std::string>(const std::optional<std::string>& current)>;
bool UpdateFile(const std::string& path, LockOn lock, const Editor& edit);

// ASCII letters compared without case, other bytes as they are.
bool EqualsNoCase(std::string_view a, std::string_view b);

}  // namespace winfile
