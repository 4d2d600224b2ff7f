// The preview program's run: its command line, the plan, the output and
// the exit status.
#ifndef PATCHLAUNCHER_PREVIEW_PREVIEW_MAIN_H_
#define PATCHLAUNCHER_PREVIEW_PREVIEW_MAIN_H_

#include <string>
#include <vector>

// Runs the preview with the arguments after the program's name. 0 when a
// plan was made (and, with --check, nothing was found; with --verify, the
// package took), 1 with --check and a finding (with --verify: it did not
// take), 2 for bad usage or a registry export that cannot be read.
int PreviewMain(const std::vector<std::u16string>& args);

#endif  // PATCHLAUNCHER_PREVIEW_PREVIEW_MAIN_H_
