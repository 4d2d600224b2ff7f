// The console entry point of PatchDeploy.exe: its arguments as the logic's
// UTF-16 text.

#include <string>
#include <vector>

#include "deploy/deploy_main.h"
#include "platform/platform.h"

int wmain(int argc, wchar_t** argv) {
  // A deployment runs it as SYSTEM from the package folder: no DLL left
  // beside it may load.
  platform::LoadDllsFromSystemFolderOnly();
  std::vector<std::u16string> args;
  for (int i = 1; i < argc; ++i) {
    std::u16string arg;
    for (const wchar_t* c = argv[i]; *c != 0; ++c) {
      arg += static_cast<char16_t>(*c);
    }
    args.push_back(arg);
  }
  return DeployMain(args);
}
