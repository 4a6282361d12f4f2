/*
 * Sweeps one folder for leftover temporary outputs, handing each name it is given to the removal
 * of private folders.
 */
#include "cli/tempoutput.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cli/privateoutput.h"

int RemoveStaleTemporaryOutputs(const std::string& folder) {
  const std::string at = folder.empty() ? std::string(".") : folder;
  const int fd = ::open(at.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return 0;
  const int removed = RemoveStaleTemporaryOutputs(fd, [&](const std::string& name) {
    // The private folder of an output, and the file it held.
    RemovePrivateOutputFolder(at + "/" + name);
    struct stat st {};
    // The removal returns nothing, so success means that the name is gone.
    return ::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0;
  });
  ::close(fd);
  return removed;
}
