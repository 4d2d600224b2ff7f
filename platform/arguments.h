// The arguments that wmain gets after the program's name, as the logic's
// UTF-16 text, for the entry points of the programs over the seam: Windows'
// wide text is UTF-16, unit for unit.
#ifndef PATCHLAUNCHER_PLATFORM_ARGUMENTS_H_
#define PATCHLAUNCHER_PLATFORM_ARGUMENTS_H_

#include <string>
#include <vector>

inline std::vector<std::u16string> ArgumentsAfterName(int argc,
                                                      wchar_t** argv) {
  std::vector<std::u16string> args;
  for (int i = 1; i < argc; ++i) {
    std::u16string arg;
    for (const wchar_t* c = argv[i]; *c != 0; ++c) {
      arg += static_cast<char16_t>(*c);
    }
    args.push_back(arg);
  }
  return args;
}

#endif  // PATCHLAUNCHER_PLATFORM_ARGUMENTS_H_
