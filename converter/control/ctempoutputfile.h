#pragma once
// The window's output written through a temporary file beside it, so that a conversion that
// fails leaves the file that was there as it was. The temporary file is made exclusively, never
// through a link, and the encoder reaches it through the descriptor that made it, so another
// user who can write in the folder cannot redirect it by replacing the name.

#include <sys/types.h>

#include <string>

#include "converter/control/outputend.h"

class CTempOutputFile {
 public:
  CTempOutputFile() = default;
  // Removes a temporary file that was never put in place.
  ~CTempOutputFile();
  CTempOutputFile(const CTempOutputFile&) = delete;
  CTempOutputFile& operator=(const CTempOutputFile&) = delete;

  // Makes ".NAME.WRITER.XXXXXX.part" (see foundation/temporaryname.h) beside output, after removing
  // the temporary files of that folder whose writer is gone, with the permissions of the file it
  // will replace (without set-user-id, set-group-id and sticky) or else those of a new file, and
  // returns the path the encoder writes it by. Where no temporary file can be made there, output
  // itself.
  std::string Create(const std::string& output);

  // After the encoder has closed the file. A complete or stopped conversion's file takes the
  // output's name; so does a failed one's when no file had that name and something was written
  // (what a failure leaves is kept, as it always was). Otherwise the temporary file goes and the
  // output stays as it was. 0, or 6006 when the file could not take the output's name.
  int Place(OutputEnd end);

  bool Active() const { return m_fd >= 0; }
  // The temporary file's name in the output's folder (empty when none is active).
  const std::string& TempName() const { return m_strTempName; }

 private:
  // Removes the temporary name when it still names this file.
  void Remove();
  void Reset();

  int m_parentFd = -1;  // the output's folder
  int m_fd = -1;        // the temporary file
  dev_t m_device = 0;
  ino_t m_inode = 0;
  mode_t m_mode = 0644;
  std::string m_strOutputName;
  std::string m_strTempName;
};
