// The console entry point of PatchLauncher.exe. The command line, the
// arguments and the environment block are not read.

#include "launcher/patch_launcher.h"

int wmain(int, wchar_t**, wchar_t**) { return RunLauncher(); }
