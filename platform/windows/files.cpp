// Windows implementation of the file, current directory and directory search
// operations.

// windows.h first: the other Windows headers need its types.
#include "platform/windows/wide.h"

#include <shlwapi.h>

#include "platform/platform.h"
#include "platform/text.h"

namespace platform {
namespace {

void CopyEntry(const WIN32_FIND_DATAW& from, FindEntry* to) {
  to->attributes = from.dwFileAttributes;
  text::Copy(to->name, kMaxPath, Narrow(from.cFileName));
}

}  // namespace

bool PathFileExistsW(const char16_t* path) {
  return ::PathFileExistsW(Wide(path)) != FALSE;
}

bool SetCurrentDirectoryW(const char16_t* path) {
  return ::SetCurrentDirectoryW(Wide(path)) != FALSE;
}

Handle FindFirstFileExW(const char16_t* pattern, FindEntry* entry) {
  WIN32_FIND_DATAW data{};
  HANDLE search = ::FindFirstFileExW(Wide(pattern), FindExInfoStandard, &data,
                                     FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) return kNoHandle;
  CopyEntry(data, entry);
  return FromHandle(search);
}

bool FindNextFileW(Handle search, FindEntry* entry) {
  WIN32_FIND_DATAW data{};
  if (!::FindNextFileW(ToHandle(search), &data)) return false;
  CopyEntry(data, entry);
  return true;
}

void FindClose(Handle search) { ::FindClose(ToHandle(search)); }

bool GetFileIdentity(const char16_t* path, FileIdentity* identity) {
  // No access asked: the attributes alone are read. Backup semantics opens
  // a folder, and a link is followed to the folder it names.
  HANDLE file = ::CreateFileW(
      Wide(path), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info{};
  const BOOL got = ::GetFileInformationByHandle(file, &info);
  ::CloseHandle(file);
  if (!got) return false;
  identity->volumeSerial = info.dwVolumeSerialNumber;
  identity->fileIndex = static_cast<std::uint64_t>(info.nFileIndexHigh) << 32 |
                        info.nFileIndexLow;
  return true;
}

}  // namespace platform
