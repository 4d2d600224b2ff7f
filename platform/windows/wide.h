// Windows side: the logic's char16_t text is the Windows wchar_t text, unit
// for unit; these casts cross the boundary without converting.
#ifndef PATCHLAUNCHER_PLATFORM_WINDOWS_WIDE_H_
#define PATCHLAUNCHER_PLATFORM_WINDOWS_WIDE_H_

#include <windows.h>

#include <string>

static_assert(sizeof(wchar_t) == sizeof(char16_t),
              "Windows wide text is UTF-16");

namespace platform {

inline const wchar_t* Wide(const char16_t* s) {
  return reinterpret_cast<const wchar_t*>(s);
}
inline wchar_t* Wide(char16_t* s) { return reinterpret_cast<wchar_t*>(s); }
inline const char16_t* Narrow(const wchar_t* s) {
  return reinterpret_cast<const char16_t*>(s);
}

inline HANDLE ToHandle(std::uintptr_t h) { return reinterpret_cast<HANDLE>(h); }
inline std::uintptr_t FromHandle(HANDLE h) {
  return reinterpret_cast<std::uintptr_t>(h);
}

}  // namespace platform

#endif  // PATCHLAUNCHER_PLATFORM_WINDOWS_WIDE_H_
