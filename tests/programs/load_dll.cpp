// Loads a DLL by name as system code does for a program (LoadLibraryW, the
// usual search, the program's own folder first): load_dll.exe NAME exits 0
// when it was loaded, 1 when not. The control of the planted-DLL tests.

#include <windows.h>

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) return 2;
  return ::LoadLibraryW(argv[1]) != nullptr ? 0 : 1;
}
