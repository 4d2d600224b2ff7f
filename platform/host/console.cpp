// Host implementation of the console, message box, window station, DLL
// search and WOW64 operations: a simulation, since Linux has none of them.

#include <vector>

#include "platform/host/internal.h"
#include "platform/platform.h"

namespace host {
namespace {

struct ConsoleState {
  bool windowPresent = true;
  bool windowHidden = false;
  bool windows64 = true;
  Wow64Query query = Wow64Query::kFound;
  bool stationVisible = true;
  int elevated = 1;
  bool dllSearchLimited = false;
  std::vector<MessageBoxCall> boxes;
  std::vector<MessageBoxCall> consoleUserMessages;
};

ConsoleState& State() {
  static ConsoleState state;
  return state;
}

}  // namespace

void internal::ResetConsole() { State() = ConsoleState{}; }
bool internal::Windows64() { return State().windows64; }

void SetConsoleWindow(bool present) { State().windowPresent = present; }
bool ConsoleWindowHidden() { return State().windowHidden; }
const std::vector<MessageBoxCall>& MessageBoxCalls() { return State().boxes; }
void SetElevated(bool elevated, bool known) {
  State().elevated = known ? (elevated ? 1 : 0) : -1;
}
int internal::Elevated() { return State().elevated; }

void SetWindowStationVisible(bool visible) { State().stationVisible = visible; }
const std::vector<MessageBoxCall>& ConsoleUserMessages() {
  return State().consoleUserMessages;
}
bool DllSearchLimitedToSystemFolder() { return State().dllSearchLimited; }
void SetWindows64(bool windows64) { State().windows64 = windows64; }
void SetWow64Query(Wow64Query query) { State().query = query; }

}  // namespace host

namespace platform {

void HideConsoleWindow() {
  if (host::State().windowPresent) host::State().windowHidden = true;
}

void ShowMessageBox(const char16_t* text, const char16_t* caption,
                    std::uint32_t style) {
  host::State().boxes.push_back({text, caption, style});
}

bool IsWindowStationVisible() {
  // Flags that cannot be had count as visible, as on Windows.
  return host::internal::CallFails(host::Op::kIsWindowStationVisible) ||
         host::State().stationVisible;
}

void SendMessageToConsoleUser(const char16_t* text, const char16_t* caption,
                              std::uint32_t style) {
  host::State().consoleUserMessages.push_back({text, caption, style});
}

void LoadDllsFromSystemFolderOnly() { host::State().dllSearchLimited = true; }

std::int32_t QueryIsWow64() {
  // A failing IsWow64Process leaves the caller's BOOL as it was: 0.
  const bool fails = host::internal::CallFails(host::Op::kQueryIsWow64);
  if (fails || host::State().query != host::Wow64Query::kFound) return 0;
  return host::State().windows64 ? 1 : 0;
}

}  // namespace platform
