// Windows implementation of the file, current directory and directory search
// operations.

// windows.h first: the other Windows headers need its types.
#include "platform/windows/wide.h"

#include <shlwapi.h>

#include "platform/platform.h"
#include "platform/text.h"

namespace platform {

// The seam's constants are Windows' own, and the reparse tags of links and
// of synced folders' placeholders fall on the sides of the name-surrogate
// bit that the scan's idea of a directory link takes them for.
static_assert(kFileAttributeDirectory == FILE_ATTRIBUTE_DIRECTORY);
static_assert(kFileAttributeReparsePoint == FILE_ATTRIBUTE_REPARSE_POINT);
static_assert(IsReparseTagNameSurrogate(kReparseTagNameSurrogate) &&
              (kReparseTagNameSurrogate & (kReparseTagNameSurrogate - 1)) == 0);
static_assert(IsReparseTagNameSurrogate(IO_REPARSE_TAG_SYMLINK) &&
              IsReparseTagNameSurrogate(IO_REPARSE_TAG_MOUNT_POINT) &&
              !IsReparseTagNameSurrogate(IO_REPARSE_TAG_CLOUD));
static_assert(kReparseTagAppExecLink == IO_REPARSE_TAG_APPEXECLINK &&
              !IsReparseTagNameSurrogate(IO_REPARSE_TAG_APPEXECLINK));

namespace {

void CopyEntry(const WIN32_FIND_DATAW& from, FindEntry* to) {
  to->attributes = from.dwFileAttributes;
  // dwReserved0 holds the reparse tag only for a reparse point.
  to->reparseTag = (from.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0
                       ? from.dwReserved0
                       : 0;
  text::Copy(to->name, kMaxPath, Narrow(from.cFileName));
}

}  // namespace

bool PathExists(const char16_t* path) {
  return ::PathFileExistsW(Wide(path)) != FALSE;
}

bool ChangeCurrentDirectory(const char16_t* path) {
  return ::SetCurrentDirectoryW(Wide(path)) != FALSE;
}

Handle FindFirstEntry(const char16_t* pattern, FindEntry* entry) {
  WIN32_FIND_DATAW data{};
  HANDLE search = ::FindFirstFileExW(Wide(pattern), FindExInfoStandard, &data,
                                     FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) return kNoHandle;
  CopyEntry(data, entry);
  return FromHandle(search);
}

bool FindNextEntry(Handle search, FindEntry* entry) {
  WIN32_FIND_DATAW data{};
  if (!::FindNextFileW(ToHandle(search), &data)) return false;
  CopyEntry(data, entry);
  return true;
}

void EndFind(Handle search) { ::FindClose(ToHandle(search)); }

}  // namespace platform
