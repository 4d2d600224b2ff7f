// The entry point of patchpreview, the preview built for Linux: its UTF-8
// arguments as the logic's UTF-16 text.

#include <csignal>
#include <string>
#include <vector>

#include "platform/host/host_platform.h"
#include "preview/preview_main.h"

int main(int argc, char** argv) {
  // A reader that went away is a failed write, said and given status 2,
  // not a silent end by SIGPIPE.
  std::signal(SIGPIPE, SIG_IGN);
  std::vector<std::u16string> args;
  for (int i = 1; i < argc; ++i) args.push_back(host::FromUtf8(argv[i]));
  return PreviewMain(args);
}
