// Lists what a directory search gives: list_folder.exe PATTERN prints one
// line per entry, in the order FindFirstFileExW and FindNextFileW give them:
// the attributes and the reparse tag (dwReserved0) in hex, the name and the
// 8.3 short name, tab-separated, in UTF-8. Nothing is printed when nothing
// matches.

#include <windows.h>

#include <cstdio>
#include <string>

#include "tests/programs/append_log.h"

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) return 2;
  WIN32_FIND_DATAW data{};
  HANDLE search = ::FindFirstFileExW(argv[1], FindExInfoStandard, &data,
                                     FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) return 0;
  do {
    std::printf("%08lx\t%08lx\t%s\t%s\n", data.dwFileAttributes,
                data.dwReserved0, Utf8(data.cFileName).c_str(),
                Utf8(data.cAlternateFileName).c_str());
  } while (::FindNextFileW(search, &data));
  ::FindClose(search);
  return 0;
}
