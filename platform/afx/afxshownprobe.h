#pragma once
// A signal for the start-up benchmark: how long a program takes until its first window is on the
// screen, told to the process that started it.

namespace afx {

// When WAVRO_SHOWN_FD names a descriptor, writes one byte to it and closes it once the first
// top-level window has been painted. Without the variable it does nothing. Call it once the Qt
// application exists.
void InstallShownProbe();

}  // namespace afx
