// The console entry point of PatchDeploy.exe: its arguments as the logic's
// UTF-16 text.

#include "deploy/deploy_main.h"
#include "platform/arguments.h"
#include "platform/platform.h"

int wmain(int argc, wchar_t** argv) {
  // A deployment runs it as SYSTEM from the package folder: no DLL left
  // beside it may load.
  platform::LoadDllsFromSystemFolderOnly();
  return DeployMain(ArgumentsAfterName(argc, argv));
}
