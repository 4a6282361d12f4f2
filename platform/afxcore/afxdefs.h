#pragma once
// Types the framework's classes use beyond the basic Windows ones.

#include <cstdint>

#include "platform/win/wintypes.h"

using INT_PTR = std::intptr_t;
using UINT_PTR = std::uintptr_t;
using DWORD_PTR = std::uintptr_t;
using ULONGLONG = std::uint64_t;
