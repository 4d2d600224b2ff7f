// Records what Windows answers to this 32-bit process's WOW64 questions, as
// platform.h's QueryWow64 asks them (each function looked up at run time
// in kernel32.dll): wow64_answers.exe prints
//   IsWow64Process2 answered=A process=0xPPPP native=0xNNNN
//   IsWow64Process isWow64=W
// A is 1 where the function was found and succeeded; W what it left in a
// BOOL that started at FALSE. Then "done".

#include <windows.h>

#include <cstdio>

int wmain() {
  using IsWow64Process2Fn = BOOL(WINAPI*)(HANDLE, USHORT*, USHORT*);
  using IsWow64ProcessFn = BOOL(WINAPI*)(HANDLE, PBOOL);
  const HMODULE kernel32 = ::GetModuleHandleW(L"kernel32.dll");
  const auto process2 =
      reinterpret_cast<IsWow64Process2Fn>(reinterpret_cast<void (*)()>(
          ::GetProcAddress(kernel32, "IsWow64Process2")));
  const auto process =
      reinterpret_cast<IsWow64ProcessFn>(reinterpret_cast<void (*)()>(
          ::GetProcAddress(kernel32, "IsWow64Process")));
  USHORT processMachine = 0, nativeMachine = 0;
  const bool answered =
      process2 != nullptr &&
      process2(::GetCurrentProcess(), &processMachine, &nativeMachine);
  std::printf("IsWow64Process2 answered=%d process=0x%04x native=0x%04x\n",
              answered ? 1 : 0, processMachine, nativeMachine);
  BOOL isWow64 = FALSE;
  if (process != nullptr) process(::GetCurrentProcess(), &isWow64);
  std::printf("IsWow64Process isWow64=%d\n", isWow64);
  std::printf("done\n");
  return 0;
}
