// Windows implementation of the console, window station, session and WOW64
// queries. Hiding the console, the message box and the message to a session
// act, and are in run.cpp.

#include "platform/platform.h"
#include "platform/windows/wide.h"

namespace platform {
namespace {

static_assert(kMachineI386 == IMAGE_FILE_MACHINE_I386 &&
              kMachineAmd64 == IMAGE_FILE_MACHINE_AMD64 &&
              kMachineArm64 == IMAGE_FILE_MACHINE_ARM64);

}  // namespace

std::uint32_t CountConsoleProcesses() {
  // With more processes than places, the call gives how many there are.
  DWORD processes[2];
  return ::GetConsoleProcessList(processes, 2);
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

Wow64Answers QueryWow64() {
  using IsWow64Process2Fn = BOOL(WINAPI*)(HANDLE, USHORT*, USHORT*);
  using IsWow64ProcessFn = BOOL(WINAPI*)(HANDLE, PBOOL);
  const HMODULE kernel32 = ::GetModuleHandleW(L"kernel32.dll");
  Wow64Answers answers;
  if (const auto isWow64Process2 =
          FindFunction<IsWow64Process2Fn>(kernel32, "IsWow64Process2")) {
    USHORT process = 0;
    USHORT native = 0;
    answers.process2Answered =
        isWow64Process2(::GetCurrentProcess(), &process, &native) != FALSE;
    answers.processMachine = process;
    answers.nativeMachine = native;
  }
  BOOL isWow64 = FALSE;
  if (const auto isWow64Process =
          FindFunction<IsWow64ProcessFn>(kernel32, "IsWow64Process")) {
    isWow64Process(::GetCurrentProcess(), &isWow64);
  }
  answers.isWow64Process = isWow64;
  return answers;
}

}  // namespace platform
