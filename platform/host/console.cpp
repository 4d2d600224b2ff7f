// Host implementation of the console, message box and WOW64 operations: a
// simulation, since Linux has none of them.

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
  std::vector<MessageBoxCall> boxes;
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
void SetWindows64(bool windows64) { State().windows64 = windows64; }
void SetWow64Query(Wow64Query query) { State().query = query; }

}  // namespace host

namespace platform {

void HideConsoleWindow() {
  if (host::State().windowPresent) host::State().windowHidden = true;
}

void MessageBoxW(const char16_t* text, const char16_t* caption,
                 std::uint32_t style) {
  host::State().boxes.push_back({text, caption, style});
}

std::int32_t QueryIsWow64() {
  // A failing IsWow64Process leaves the caller's BOOL as it was: 0.
  const bool fails = host::internal::CallFails(host::Op::kQueryIsWow64);
  if (fails || host::State().query != host::Wow64Query::kFound) return 0;
  return host::State().windows64 ? 1 : 0;
}

}  // namespace platform
