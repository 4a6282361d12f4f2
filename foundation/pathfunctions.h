#pragma once
// Path and text functions shared by both programs and the layers under them. Paths split as on the
// platform they were written for: '/' and '\' both separate folders, and "X:" at the start is a
// drive.

#include <string>
#include <string_view>

// The four parts of a path, as the C run-time's _splitpath_s gives them: drive ("C:"), folder
// with its leading and trailing separators, file name without extension, and extension with its
// dot. A part too long for its buffer (2 characters for the drive, 255 for the others) leaves
// every part empty.
struct PathParts {
  std::string drive;
  std::string dir;
  std::string fname;
  std::string ext;
};
PathParts SplitPath(std::string_view path);

std::string GetPathDrive(std::string_view path);
std::string GetPathDir(std::string_view path);
std::string GetPathTitle(std::string_view path);
// Drive and folder: "C:\dir\sub\".
std::string GetPathFolder(std::string_view path);
// Drive, folder and file name without its last extension: "C:\dir\sub\name".
std::string GetPathWithoutExt(std::string_view path);

// The text without its final run of '\' characters.
std::string TrimTrailingBackslash(std::string_view text);

// True when the path names an existing file or folder.
bool FileExists(const std::string& path);
