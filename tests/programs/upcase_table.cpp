// Prints the upper case that Windows gives each UTF-16 unit, the one that
// file names are compared and listed by (RtlUpcaseUnicodeChar of ntdll):
// upcase_table.exe prints "XXXX YYYY" for each unit XXXX whose upper case
// YYYY differs from it, in order, then "done".

#include <windows.h>

#include <cstdio>

int wmain() {
  using UpcaseFn = WCHAR(WINAPI*)(WCHAR);
  const auto upcase =
      reinterpret_cast<UpcaseFn>(reinterpret_cast<void (*)()>(::GetProcAddress(
          ::GetModuleHandleW(L"ntdll.dll"), "RtlUpcaseUnicodeChar")));
  if (upcase == nullptr) return 2;
  for (unsigned u = 0; u <= 0xFFFF; ++u) {
    const unsigned upper = upcase(static_cast<WCHAR>(u));
    if (upper != u) std::printf("%04X %04X\n", u, upper);
  }
  std::printf("done\n");
  return 0;
}
