#pragma once
// Opening a file or a web page with the desktop's default program, without waiting for it.

#include <string>

// Starts a short-lived thread of below-normal priority that opens path with the shell's "open"
// verb and ends. The caller does not wait and is told nothing, not even a failure.
void OpenInShell(const std::string& path);
