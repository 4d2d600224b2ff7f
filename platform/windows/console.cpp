// Windows implementation of the console, message box, window station,
// session message and WOW64 operations.

#include <string>

#include "platform/platform.h"
#include "platform/windows/wide.h"

namespace platform {
namespace {

using WtsSendMessageFn = BOOL(WINAPI*)(HANDLE, DWORD, LPWSTR, DWORD, LPWSTR,
                                       DWORD, DWORD, DWORD, DWORD*, BOOL);

}  // namespace

std::uint32_t CountConsoleProcesses() {
  // With more processes than places, the call gives how many there are.
  DWORD processes[2];
  return ::GetConsoleProcessList(processes, 2);
}

void HideConsoleWindow() { ::ShowWindow(::GetConsoleWindow(), SW_HIDE); }

void ShowMessageBox(const char16_t* text, const char16_t* caption,
                    std::uint32_t style) {
  ::MessageBoxW(nullptr, Wide(text), Wide(caption), style);
}

bool IsWindowStationVisible() {
  USEROBJECTFLAGS flags{};
  DWORD needed = 0;
  if (!::GetUserObjectInformationW(::GetProcessWindowStation(), UOI_FLAGS,
                                   &flags, sizeof(flags), &needed)) {
    return true;
  }
  return (flags.dwFlags & WSF_VISIBLE) != 0;
}

std::uint32_t GetActiveConsoleSession() {
  return ::WTSGetActiveConsoleSessionId();
}

void SendMessageToSession(std::uint32_t session, const char16_t* text,
                          const char16_t* caption, std::uint32_t style) {
  HMODULE wtsapi32 = LoadSystemDll(L"wtsapi32.dll");
  if (wtsapi32 == nullptr) return;
  if (auto send = FindFunction<WtsSendMessageFn>(wtsapi32, "WTSSendMessageW")) {
    // Writable copies, their lengths in bytes, as WTSSendMessageW takes them.
    std::u16string title(caption);
    std::u16string message(text);
    DWORD response = 0;
    HANDLE thisServer = nullptr;  // WTS_CURRENT_SERVER_HANDLE
    send(thisServer, session, Wide(&title[0]),
         DWORD(title.size() * sizeof(wchar_t)), Wide(&message[0]),
         DWORD(message.size() * sizeof(wchar_t)), style, 0, &response, FALSE);
  }
  ::FreeLibrary(wtsapi32);
}

std::int32_t QueryIsWow64() {
  // Looked up at run time: kernel32.dll of the first 32-bit Windows versions
  // has no IsWow64Process, and a linked import would keep the program off
  // them.
  using IsWow64ProcessFn = BOOL(WINAPI*)(HANDLE, PBOOL);
  BOOL isWow64 = FALSE;
  if (auto isWow64Process = FindFunction<IsWow64ProcessFn>(
          ::GetModuleHandleW(L"kernel32.dll"), "IsWow64Process")) {
    isWow64Process(::GetCurrentProcess(), &isWow64);
  }
  return isWow64;
}

}  // namespace platform
