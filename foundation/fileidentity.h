#pragma once
// Telling files apart however their paths are spelled, and choosing an output name that replaces
// none of the files a conversion must keep (its input, the other inputs of its run, the outputs
// the run has already chosen).

#include <sys/types.h>

#include <string>
#include <vector>

// The absolute form of a path: the current folder before a relative one, "." and repeated
// separators dropped, the symbolic links of the part that exists followed (dangling ones too) and
// ".." taken back over what they lead to; the part that does not exist is resolved as written.
// No trailing separator except for the root. Empty for an empty path.
std::string NormalisedPath(const std::string& path);

// What a path names, found once so that many comparisons need no further look at the disk.
struct FileIdentity {
  std::string path;     // NormalisedPath
  bool exists = false;  // device and inode are known
  dev_t device = 0;
  ino_t inode = 0;
};
FileIdentity IdentifyFile(const std::string& path);

// Whether two paths name one file: the same device and inode when both exist, otherwise the same
// normalised path. Empty paths name no file.
bool IsSameFile(const std::string& a, const std::string& b);
// The same for identities found earlier. A normalised path that is equal counts as the same file
// even when both have an inode: the name was replaced between the two looks (a file renamed into
// place), and writing the one would still replace the other.
bool IsSameFile(const FileIdentity& a, const FileIdentity& b);

// Whether writing a file under one of the two names could replace the file under the other: it
// is the same file, or the normalised paths differ only in the case of ASCII letters (one file on
// a file system that ignores case, and the converter has always compared names that way).
bool IsSameFileName(const FileIdentity& a, const FileIdentity& b);

// The n-th replacement name of a path: "NAME_conv.EXT" for 1, "NAME_convN.EXT" for n from 2 on
// (the extension is the last one of the file name; a name without one just gets the suffix).
std::string ConvName(const std::string& path, int n);

// The name an output takes: candidate itself, else ConvName(candidate, 1), 2, ... - the first that
// IsSameFileName finds in none of `keep`. Pass the input, the run's other inputs and the outputs
// it has decided so far; add the result to the decided ones before naming the next output.
std::string PickOutputName(const std::string& candidate, const std::vector<FileIdentity>& keep);
// The same, looking at the paths on the disk now.
std::string PickOutputName(const std::string& candidate, const std::vector<std::string>& keep);
