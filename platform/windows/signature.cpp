// Windows implementation of the tools' signature operations: reads at an
// offset, a file's size, and WinVerifyTrust looked up at run time.

#include "platform/tools.h"
#include "platform/windows/scoped.h"
// After windows.h: these two declare over its types.
#include <softpub.h>
#include <wintrust.h>

namespace platform {

bool ReadFileAt(Handle file, std::uint64_t offset, std::uint8_t* buffer,
                std::uint32_t size, std::uint32_t* read) {
  *read = 0;
  LARGE_INTEGER at;
  at.QuadPart = static_cast<LONGLONG>(offset);
  if (!::SetFilePointerEx(ToHandle(file), at, nullptr, FILE_BEGIN)) {
    return false;
  }
  // A file's ReadFile stops short only at its end; a pipe's or a share's
  // may stop sooner, so read on until nothing comes.
  while (*read < size) {
    DWORD n = 0;
    if (!::ReadFile(ToHandle(file), buffer + *read, size - *read, &n,
                    nullptr)) {
      return false;
    }
    if (n == 0) break;
    *read += n;
  }
  return true;
}

bool GetOpenFileSize(Handle file, std::uint64_t* size) {
  LARGE_INTEGER n;
  if (!::GetFileSizeEx(ToHandle(file), &n)) return false;
  *size = static_cast<std::uint64_t>(n.QuadPart);
  return true;
}

bool VerifyFileSignature(const char16_t* path, long* status) {
  // Looked up at run time: a linked import of wintrust.dll would load it
  // by name, from the program's folder first, into every run of the
  // preview.
  using WinVerifyTrustFn = LONG(WINAPI*)(HWND, GUID*, LPVOID);
  const ScopedLibrary wintrust(LoadSystemDll(L"wintrust.dll"));
  auto verify =
      FindFunction<WinVerifyTrustFn>(wintrust.get(), "WinVerifyTrust");
  if (verify == nullptr) return false;
  WINTRUST_FILE_INFO file{};
  file.cbStruct = sizeof file;
  file.pcwszFilePath = Wide(path);
  WINTRUST_DATA data{};
  data.cbStruct = sizeof data;
  data.dwUIChoice = WTD_UI_NONE;
  // The whole chain's revocation, from the cache only: the preview reads
  // and never reaches the network, so a chain whose lists are not cached
  // answers that revocation could not be checked.
  data.fdwRevocationChecks = WTD_REVOKE_WHOLECHAIN;
  data.dwProvFlags = WTD_CACHE_ONLY_URL_RETRIEVAL;
  data.dwUnionChoice = WTD_CHOICE_FILE;
  data.pFile = &file;
  data.dwStateAction = WTD_STATEACTION_VERIFY;
  GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
  const HWND noUser = reinterpret_cast<HWND>(INVALID_HANDLE_VALUE);
  *status = verify(noUser, &action, &data);
  // The verify step keeps its state until it is closed.
  data.dwStateAction = WTD_STATEACTION_CLOSE;
  verify(noUser, &action, &data);
  return true;
}

}  // namespace platform
