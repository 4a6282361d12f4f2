#pragma once
// How many system profiles the Windows Media writer offers for a version.

#include "platform/win/wintypes.h"

// The number of system profiles of a version (WMT_VER_4_0, WMT_VER_7_0); 0 on any failure.
int SystemProfileCount(DWORD version);

// The same for a wmaSelect of the settings record: 0 version 4, any other value version 7.
int WmaSystemProfileCount(int wmaSelect);
