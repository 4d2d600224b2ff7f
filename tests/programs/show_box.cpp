// Shows a message box and exits when it returns: the control that a window
// station makes a box wait for ever.

#include <windows.h>

int wmain() {
  ::MessageBoxW(nullptr, L"box", L"show_box", MB_OK);
  return 0;
}
