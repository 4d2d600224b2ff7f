// Windows implementation of where the program's DLLs come from and of the
// system's folders.

#include "platform/platform.h"
#include "platform/windows/wide.h"

namespace platform {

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

namespace {

// A folder that a call of GetSystemDirectoryW's form gives, without a
// trailing backslash; false when it fails or the folder does not fit.
bool FolderFrom(UINT(WINAPI* get)(LPWSTR, UINT), std::u16string* directory) {
  wchar_t buffer[MAX_PATH];
  const UINT n = get(buffer, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return false;
  directory->assign(Narrow(buffer), n);
  return true;
}

}  // namespace

bool GetSystemFolder(std::u16string* directory) {
  return FolderFrom(::GetSystemDirectoryW, directory);
}

bool GetWindowsFolder(std::u16string* directory) {
  return FolderFrom(::GetSystemWindowsDirectoryW, directory);
}

}  // namespace platform
