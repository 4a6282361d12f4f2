#pragma once
// The temporary output of one conversion: a folder of its own beside the output, mode 0700, that
// holds the file being written under the output's own name. Another user who can write in the
// output's folder can rename or replace the folder's entry there, but not what is inside it; and
// every step after the creation reaches the folder through the descriptor that created it, never
// by its name. Only the finished file is renamed into the output's folder.

#include <sys/types.h>

#include <string>

class PrivateOutput {
 public:
  PrivateOutput() = default;
  ~PrivateOutput();
  PrivateOutput(const PrivateOutput&) = delete;
  PrivateOutput& operator=(const PrivateOutput&) = delete;

  // Makes the folder for `output` and the file in it, with the mode the finished file is to
  // have: an existing output's permission bits without set-user-id, set-group-id and sticky, else
  // those of a new file. False with the system's reason in `error`.
  bool Create(const std::string& output, std::string& error);
  // Where the encoder writes: the file inside the folder, by way of the folder's descriptor.
  const std::string& WritePath() const { return writePath_; }
  // The folder's name in the output's folder (the entry a listing passes over).
  const std::string& FolderPath() const { return folderPath_; }
  // Gives the written file the mode chosen at creation (an encoder may have made it anew) and
  // renames it to the output's name. False with the reason in `error`.
  bool Commit(std::string& error);
  // Removes the folder and what it holds; nothing when there is none.
  void Discard();
  bool Active() const { return dirFd_ >= 0; }
  // For the signal handler, which removes the file and the folder as they are.
  int DirFd() const { return dirFd_; }
  int ParentFd() const { return parentFd_; }
  const std::string& FileName() const { return fileName_; }
  const std::string& DirName() const { return dirName_; }

 private:
  int parentFd_ = -1;  // the output's folder
  int dirFd_ = -1;     // the private folder
  std::string output_, dirName_, fileName_, outputName_;
  std::string writePath_, folderPath_;
  mode_t mode_ = 0644;
};

// Removes a private output folder that another process left behind (a worker that died): only a
// folder of this user, not a link, and only what is directly inside it.
void RemovePrivateOutputFolder(const std::string& folderPath);
