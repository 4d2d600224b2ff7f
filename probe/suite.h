// The suite's main application, as the launcher knows it: by the image name
// of its process.
#ifndef PATCHLAUNCHER_PROBE_SUITE_H_
#define PATCHLAUNCHER_PROBE_SUITE_H_

#include "platform/text.h"

constexpr char16_t kMainApplicationName[] = u"NGKesmar.exe";

// True when name is the main application's image name, with only the
// letters A to Z compared without regard to case.
inline bool IsMainApplication(const char16_t* name) {
  return text::EqualIgnoringAsciiCase(name, kMainApplicationName);
}

#endif  // PATCHLAUNCHER_PROBE_SUITE_H_
