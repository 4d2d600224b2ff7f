// The console entry point of PatchPreview.exe: its arguments as the logic's
// UTF-16 text.

#include "platform/arguments.h"
#include "platform/platform.h"
#include "preview/preview_main.h"

int wmain(int argc, wchar_t** argv) {
  // A deployment runs it as SYSTEM from the package folder, after the
  // launcher: no DLL left beside it may load.
  platform::LoadDllsFromSystemFolderOnly();
  return PreviewMain(ArgumentsAfterName(argc, argv));
}
