// Host implementation of the console, window station, session, DLL search
// and WOW64 operations, and the simulation behind hiding the console, the
// message box and the message to a session (given out in host/run.cpp):
// Linux has none of them.

#include <vector>

#include "platform/host/internal.h"
#include "platform/platform.h"

namespace host {
namespace {

struct ConsoleState {
  Console console = Console::kOwn;
  bool windowHidden = false;
  std::uint16_t nativeMachine = platform::kMachineAmd64;
  bool wow64Process2 = true;  // Windows 10 1709 and later have it
  Wow64Query query = Wow64Query::kFound;
  bool stationVisible = true;
  // Wine runs every program in session 1 and answers it as the console's.
  std::uint32_t consoleSession = 1;
  int elevated = 1;
  bool dllSearchLimited = false;
  std::vector<MessageBoxCall> boxes;
  std::vector<SessionMessage> sessionMessages;
};

ConsoleState& State() {
  static ConsoleState state;
  return state;
}

bool HasWindow() {
  return State().console == Console::kOwn ||
         State().console == Console::kShared;
}

}  // namespace

void internal::ResetConsole() { State() = ConsoleState{}; }
bool internal::Windows64() {
  return State().nativeMachine != platform::kMachineI386;
}
std::uint32_t internal::OwnSession() { return 1; }  // as Wine runs it

void SetConsole(Console console) { State().console = console; }
bool ConsoleWindowHidden() { return State().windowHidden; }
const std::vector<MessageBoxCall>& MessageBoxCalls() { return State().boxes; }
void SetElevated(bool elevated, bool known) {
  State().elevated = known ? (elevated ? 1 : 0) : -1;
}
int internal::Elevated() { return State().elevated; }

void SetWindowStationVisible(bool visible) { State().stationVisible = visible; }
const std::vector<SessionMessage>& SessionMessages() {
  return State().sessionMessages;
}
void SetActiveConsoleSession(std::uint32_t session) {
  State().consoleSession = session;
}
bool DllSearchLimitedToSystemFolder() { return State().dllSearchLimited; }
void SetWindows64(bool windows64) {
  State().nativeMachine =
      windows64 ? platform::kMachineAmd64 : platform::kMachineI386;
}
void SetNativeMachine(std::uint16_t machine) {
  State().nativeMachine = machine;
}
void SetWow64Process2(bool found) { State().wow64Process2 = found; }
void SetWow64Query(Wow64Query query) { State().query = query; }

void internal::HideConsoleWindow() {
  // The window is the console's: hidden for whoever shares it.
  if (HasWindow()) State().windowHidden = true;
}

void internal::ShowMessageBox(const char16_t* text, const char16_t* caption,
                              std::uint32_t style) {
  State().boxes.push_back({text, caption, style});
}

void internal::SendMessageToSession(std::uint32_t session, const char16_t* text,
                                    const char16_t* caption,
                                    std::uint32_t style) {
  State().sessionMessages.push_back({session, {text, caption, style}});
}

}  // namespace host

namespace platform {

std::uint32_t CountConsoleProcesses() {
  if (host::internal::CallFails(host::Op::kCountConsoleProcesses)) return 0;
  switch (host::State().console) {
    case host::Console::kOwn:
    case host::Console::kWithoutWindow:
      return 1;
    case host::Console::kShared:
      return 2;  // the prompt and this program
    case host::Console::kNone:
      break;
  }
  return 0;
}

bool IsWindowStationVisible() {
  // Flags that cannot be had count as visible, as on Windows.
  return host::internal::CallFails(host::Op::kIsWindowStationVisible) ||
         host::State().stationVisible;
}

std::uint32_t GetActiveConsoleSession() {
  if (host::internal::CallFails(host::Op::kGetActiveConsoleSession)) {
    return kNoSession;
  }
  return host::State().consoleSession;
}

void LoadDllsFromSystemFolderOnly() { host::State().dllSearchLimited = true; }

Wow64Answers QueryWow64() {
  // One failing call fails both queries; a failing IsWow64Process leaves the
  // caller's BOOL as it was: FALSE.
  const bool fails = host::internal::CallFails(host::Op::kQueryWow64);
  const host::ConsoleState& state = host::State();
  Wow64Answers answers;
  if (state.wow64Process2 && !fails) {
    answers.process2Answered = true;
    // Outside WOW64 the process's machine is IMAGE_FILE_MACHINE_UNKNOWN.
    answers.processMachine =
        state.nativeMachine != kMachineI386 ? kMachineI386 : 0;
    answers.nativeMachine = state.nativeMachine;
  }
  // Microsoft's reference: FALSE for an x86 program on Windows on ARM.
  answers.isWow64Process = !fails && state.query == host::Wow64Query::kFound &&
                           state.nativeMachine == kMachineAmd64;
  return answers;
}

}  // namespace platform
