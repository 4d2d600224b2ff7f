// The console entry point of PatchPreview.exe: its arguments as the logic's
// UTF-16 text.

#include <string>
#include <vector>

#include "platform/platform.h"
#include "preview/preview_main.h"

int wmain(int argc, wchar_t** argv) {
  // A deployment runs it as SYSTEM from the package folder, after the
  // launcher: no DLL left beside it may load.
  platform::LoadDllsFromSystemFolderOnly();
  std::vector<std::u16string> args;
  for (int i = 1; i < argc; ++i) {
    std::u16string arg;
    for (const wchar_t* c = argv[i]; *c != 0; ++c) {
      arg += static_cast<char16_t>(*c);
    }
    args.push_back(arg);
  }
  return PreviewMain(args);
}
