// Windows side: the UTF-8 bytes of the logic's text, as files and pipes get
// it, for the tools' output and PatchDeploy's log.
#ifndef PATCHLAUNCHER_PLATFORM_WINDOWS_UTF8_H_
#define PATCHLAUNCHER_PLATFORM_WINDOWS_UTF8_H_

#include <string>
#include <vector>

#include "platform/windows/wide.h"

namespace platform {

// The UTF-8 bytes of text (WideCharToMultiByte); none for an empty text or
// one that cannot be converted.
inline std::vector<char> Utf8Of(const std::u16string& text) {
  if (text.empty()) return {};
  const int n =
      ::WideCharToMultiByte(CP_UTF8, 0, Wide(text.c_str()), int(text.size()),
                            nullptr, 0, nullptr, nullptr);
  if (n <= 0) return {};
  std::vector<char> utf8(n);
  ::WideCharToMultiByte(CP_UTF8, 0, Wide(text.c_str()), int(text.size()),
                        utf8.data(), n, nullptr, nullptr);
  return utf8;
}

}  // namespace platform

#endif  // PATCHLAUNCHER_PLATFORM_WINDOWS_UTF8_H_
