#pragma once
// The running program's own path, and deleting a file as the framework does.

#include <string>

// Full path of the running program.
std::string GetModulePath();
// Folder of the running program, ending in a separator.
std::string GetModuleFolder();

// Deletes the file after clearing its read-only attribute. 0 when there was no such file or it
// was deleted, 1 when deleting failed.
int DeleteFileForce(const std::string& path);
