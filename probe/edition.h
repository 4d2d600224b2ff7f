// Which edition of the suite is installed, and where the package's patch
// folders are.
#ifndef PATCHLAUNCHER_PROBE_EDITION_H_
#define PATCHLAUNCHER_PROBE_EDITION_H_

#include <cstdint>

// The edition flag from the suite's install record and the WOW64 answer:
// exactly 1 for the 64-bit edition (64-bit view, "x64"), 0 for the 32-bit
// one (32-bit view, "x86"). Reads the registry once or twice.
int SelectEdition(std::int32_t isWow64);

// Fills path (260 units) with the folder of the launcher's own executable,
// ending in a backslash. False when "..\" cannot be appended within 260
// units.
bool FormLauncherFolder(char16_t* path);

#endif  // PATCHLAUNCHER_PROBE_EDITION_H_
