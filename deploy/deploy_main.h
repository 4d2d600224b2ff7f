// PatchDeploy's run: its command line, the launcher's run in a job of its
// own, the log, the verification and the answer.
#ifndef PATCHLAUNCHER_DEPLOY_DEPLOY_MAIN_H_
#define PATCHLAUNCHER_DEPLOY_DEPLOY_MAIN_H_

#include <string>
#include <vector>

// Runs PatchDeploy with the arguments after the program's name, and returns
// its answer in Windows Installer's codes: 0 the package took, 3010 it took
// and Windows must restart, 1618 something in progress passes (try again),
// 1603 it did not take, 1639 a command line it does not take (or a --log
// that is refused), with nothing run.
int DeployMain(const std::vector<std::u16string>& args);

#endif  // PATCHLAUNCHER_DEPLOY_DEPLOY_MAIN_H_
