#pragma once
// Private-profile INI files with the platform's semantics: section and key names compare without
// case (ASCII letters), names and values are trimmed of surrounding blanks, a value in matching
// quotes loses them, lines starting with ';' are comments, the first of repeated keys counts.
// Writing keeps every other line (comments, blank lines, their order) as it was, and replaces the
// file atomically, so a crash or a concurrent writer never leaves a half-written file. A file name
// without a folder is taken from the current folder (there is no system folder for INI files).

#include <cstddef>

#include "platform/win/wintypes.h"

// Copies the value of key in section into buffer (at most size - 1 characters and a terminating
// zero) and returns the number of characters copied. When the file, section or key is missing,
// copies defaultValue (null: empty) without its trailing blanks. With a null key: the key names
// of the section, with a null section: the section names, each ending in a zero, plus a final zero.
DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer,
                               DWORD size, LPCSTR fileName);

// The value's leading decimal digits, with an optional sign ("-5" gives -5 as an unsigned number,
// "12ab" gives 12, "ab" gives 0); defaultValue when the key is missing or its value empty.
UINT GetPrivateProfileIntA(LPCSTR section, LPCSTR key, INT defaultValue, LPCSTR fileName);

// Sets key in section to value, creating the file, section or key as needed. A null value deletes
// the key, a null key deletes the whole section. FALSE when the file cannot be written.
BOOL WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR fileName);

// How many times an INI file has been parsed for reading: once per version of each file (its
// time, size and identity), however many values are read from it.
std::size_t PrivateProfileParsesForTesting();
