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

// A function of module looked up at run time, as type Fn; null when the
// module or the function is missing. What a linked import of a function
// that some Windows lacks would turn into a failure to start.
template <typename Fn>
Fn FindFunction(HMODULE module, const char* name) {
  FARPROC found = module != nullptr ? ::GetProcAddress(module, name) : nullptr;
  return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(found));
}

inline HANDLE ToHandle(std::uintptr_t h) { return reinterpret_cast<HANDLE>(h); }
inline std::uintptr_t FromHandle(HANDLE h) {
  return reinterpret_cast<std::uintptr_t>(h);
}

}  // namespace platform

#endif  // PATCHLAUNCHER_PLATFORM_WINDOWS_WIDE_H_
