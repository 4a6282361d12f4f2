#pragma once
// Whole-file replacement under an exclusive lock, for the INI and registry files: the new text is
// written to a temporary file in the same folder and renamed over the old one, so readers see
// either the old or the new file, never a mix; the lock makes concurrent writers take turns, and
// each reads the file again under the lock before it edits.

#include <sys/types.h>

#include <cstddef>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace winfile {

// The file's bytes; nullopt when it does not exist, is not a regular file (a pipe or a device
// would keep the reader waiting) or cannot be read.
std::optional<std::string> ReadWholeFile(const std::string& path);

// What the file system tells of a file's version. Any change of the contents changes it: the
// writers here put a new file in place (a new inode), and an edit in place moves the
// modification and change times or the size.
struct FileStamp {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  std::timespec modified{};
  std::timespec changed{};
  bool operator==(const FileStamp& other) const;
};

struct StampedText {
  FileStamp stamp;
  std::string text;
  bool settled = true;  // false when the file changed while it was read
};
// ReadWholeFile with the version the bytes belong to.
std::optional<StampedText> ReadStampedFile(const std::string& path);
// The version of a regular file; nullopt when there is none.
std::optional<FileStamp> StampOf(const std::string& path);

// Parsed forms of files, each parsed again only when its file has changed, so that a reader
// that asks for many values pays for one parse. Holds a few files; safe across threads.
template <typename Parsed>
class ParsedFileCache {
 public:
  using Parser = std::function<Parsed(const std::string& text)>;
  explicit ParsedFileCache(Parser parse) : parse_(std::move(parse)) {}

  // The parsed file, or null when there is no readable regular file at path.
  std::shared_ptr<const Parsed> Get(const std::string& path) {
    const std::optional<FileStamp> stamp = StampOf(path);
    {
      std::lock_guard lock(mutex_);
      const auto it = entries_.find(path);
      if (it != entries_.end() && stamp && it->second.stamp == *stamp) return it->second.parsed;
      if (it != entries_.end()) entries_.erase(it);
    }
    if (!stamp) return nullptr;
    std::optional<StampedText> read = ReadStampedFile(path);
    if (!read) return nullptr;
    auto parsed = std::make_shared<const Parsed>(parse_(read->text));
    std::lock_guard lock(mutex_);
    ++parses_;
    if (!read->settled) return parsed;  // what the next reader finds is another version
    if (entries_.size() >= kMaxFiles) entries_.erase(entries_.begin());
    entries_[path] = Entry{read->stamp, parsed};
    return parsed;
  }

  // After a write of path by this process, so that no older parse is taken for it.
  void Forget(const std::string& path) {
    std::lock_guard lock(mutex_);
    entries_.erase(path);
  }

  std::size_t Parses() const {
    std::lock_guard lock(mutex_);
    return parses_;
  }

 private:
  static constexpr std::size_t kMaxFiles = 16;
  struct Entry {
    FileStamp stamp;
    std::shared_ptr<const Parsed> parsed;
  };
  Parser parse_;
  mutable std::mutex mutex_;
  std::map<std::string, Entry> entries_;
  std::size_t parses_ = 0;
};

// Writes text to a new file beside path (a name of its own, made exclusively) and renames it over
// path, so that a reader sees the old file or the new one and a crash leaves one of them. mode:
// the permissions the file gets, or nullopt to let the umask decide. durable: the bytes reach the
// disk before the rename, for what must outlive a crash of the machine. False on failure, with
// nothing left behind.
bool ReplaceFile(const std::string& path, std::string_view text, std::optional<mode_t> mode,
                 bool durable = true);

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

}  // namespace winfile
