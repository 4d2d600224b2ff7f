// Windows implementation of the console, message box and WOW64 operations.

#include "platform/platform.h"
#include "platform/windows/wide.h"

namespace platform {

void HideConsoleWindow() { ::ShowWindow(::GetConsoleWindow(), SW_HIDE); }

void MessageBoxW(const char16_t* text, const char16_t* caption,
                 std::uint32_t style) {
  ::MessageBoxW(nullptr, Wide(text), Wide(caption), style);
}

std::int32_t QueryIsWow64() {
  // Looked up at run time: kernel32.dll of the first 32-bit Windows versions
  // has no IsWow64Process, and a linked import would keep the program off
  // them.
  using IsWow64ProcessFn = BOOL(WINAPI*)(HANDLE, PBOOL);
  BOOL isWow64 = FALSE;
  HMODULE kernel32 = ::GetModuleHandleW(L"kernel32.dll");
  FARPROC found = kernel32 != nullptr
                      ? ::GetProcAddress(kernel32, "IsWow64Process")
                      : nullptr;
  if (found != nullptr) {
    auto isWow64Process =
        reinterpret_cast<IsWow64ProcessFn>(reinterpret_cast<void (*)()>(found));
    isWow64Process(::GetCurrentProcess(), &isWow64);
  }
  return isWow64;
}

}  // namespace platform
