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

// A DLL of the system folder, never a same-named one elsewhere. wtsapi32.dll
// and wintrust.dll are no known DLLs: by name alone Windows would look for
// them in the program's folder first. Windows without the search flags
// (before KB2533623) refuses them as an invalid parameter; the full path
// then names the system's own.
inline HMODULE LoadSystemDll(const wchar_t* name) {
  HMODULE module =
      ::LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (module != nullptr || ::GetLastError() != ERROR_INVALID_PARAMETER) {
    return module;
  }
  wchar_t system[MAX_PATH];
  const UINT n = ::GetSystemDirectoryW(system, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return nullptr;
  // No string class for this one path, whose code would come into the
  // launcher's image; the names are short, and the path fits.
  wchar_t path[MAX_PATH + 32];
  ::wsprintfW(path, L"%s\\%s", system, name);
  return ::LoadLibraryExW(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

inline HANDLE ToHandle(std::uintptr_t h) { return reinterpret_cast<HANDLE>(h); }
inline std::uintptr_t FromHandle(HANDLE h) {
  return reinterpret_cast<std::uintptr_t>(h);
}

}  // namespace platform

#endif  // PATCHLAUNCHER_PLATFORM_WINDOWS_WIDE_H_
