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

namespace {

// The machine that Windows runs on natively, as IsWow64Process2 answers;
// 0 where it is missing or fails. Looked up at run time, as every WOW64
// query: a linked import of a function that some Windows lacks would keep
// the program off it.
USHORT NativeMachine() {
  using IsWow64Process2Fn = BOOL(WINAPI*)(HANDLE, USHORT*, USHORT*);
  USHORT process = 0;
  USHORT native = 0;
  const auto isWow64Process2 = FindFunction<IsWow64Process2Fn>(
      ::GetModuleHandleW(L"kernel32.dll"), "IsWow64Process2");
  if (isWow64Process2 == nullptr ||
      !isWow64Process2(::GetCurrentProcess(), &process, &native)) {
    return 0;
  }
  return native;
}

}  // namespace

std::int32_t QueryIsWow64() {
  // Windows on ARM runs this x86 program in an emulator that IsWow64Process
  // does not count as WOW64: only the native machine tells it apart from
  // 32-bit Windows.
  const USHORT native = NativeMachine();
  if (native != 0) return native != IMAGE_FILE_MACHINE_I386 ? 1 : 0;
  using IsWow64ProcessFn = BOOL(WINAPI*)(HANDLE, PBOOL);
  BOOL isWow64 = FALSE;
  if (auto isWow64Process = FindFunction<IsWow64ProcessFn>(
          ::GetModuleHandleW(L"kernel32.dll"), "IsWow64Process")) {
    isWow64Process(::GetCurrentProcess(), &isWow64);
  }
  return isWow64;
}

std::uint16_t QueryNativeMachine() {
  const USHORT native = NativeMachine();
  if (native != 0) return native;
  return QueryIsWow64() != 0 ? kMachineAmd64 : kMachineI386;
}

}  // namespace platform
