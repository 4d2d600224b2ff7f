// Reads one registry value through the launcher's own reader, over the real
// Windows registry, and prints what it gave:
//   read_value.exe 64|32 FLAG KEY VALUE [nobuffer]
// prints "result=R units=N text=XXXX XXXX ..." (the units in hex), or
// "result=R untouched" when the buffer was not written; only "result=R"
// with nobuffer.

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "probe/registry_reader.h"

int wmain(int argc, wchar_t** argv) {
  if (argc < 5) return 2;
  const std::uint32_t access =
      std::wstring(argv[1]) == L"64" ? kAccess64BitView : kAccess32BitView;
  const int flag = static_cast<int>(std::wcstol(argv[2], nullptr, 10));
  const bool buffer = argc < 6 || std::wstring(argv[5]) != L"nobuffer";
  char16_t text[260];
  for (char16_t& c : text) c = u'#';
  const int result =
      ReadRegistryString(reinterpret_cast<const char16_t*>(argv[3]),
                         reinterpret_cast<const char16_t*>(argv[4]),
                         buffer ? text : nullptr, access, flag);
  if (!buffer) {
    std::printf("result=%d\n", result);
    return 0;
  }
  if (text[0] == u'#') {
    std::printf("result=%d untouched\n", result);
    return 0;
  }
  int units = 0;
  while (units < 260 && text[units] != 0) ++units;
  std::printf("result=%d units=%d text=", result, units);
  for (int i = 0; i < units && i < 260; ++i) {
    std::printf(i ? " %04X" : "%04X", static_cast<unsigned>(text[i]));
  }
  std::printf("\n");
  return 0;
}
