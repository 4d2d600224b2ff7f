// Windows implementation of the launcher's own path and of where its DLLs
// come from.

#include "platform/platform.h"
#include "platform/windows/wide.h"

namespace platform {

std::uint32_t GetExecutablePath(char16_t* buffer, std::uint32_t size) {
  return ::GetModuleFileNameW(nullptr, Wide(buffer), size);
}

void LoadDllsFromSystemFolderOnly() {
  // Both looked up at run time: SetDefaultDllDirectories came with Windows 8
  // (and KB2533623 for Vista and 7), SetDllDirectoryW with XP SP1.
  HMODULE kernel32 = ::GetModuleHandleW(L"kernel32.dll");
  using SetDefaultDllDirectoriesFn = BOOL(WINAPI*)(DWORD);
  using SetDllDirectoryWFn = BOOL(WINAPI*)(LPCWSTR);
  if (auto setDefault = FindFunction<SetDefaultDllDirectoriesFn>(
          kernel32, "SetDefaultDllDirectories")) {
    if (setDefault(LOAD_LIBRARY_SEARCH_SYSTEM32)) return;
  }
  if (auto setDllDirectory =
          FindFunction<SetDllDirectoryWFn>(kernel32, "SetDllDirectoryW")) {
    setDllDirectory(L"");
  }
}

}  // namespace platform
