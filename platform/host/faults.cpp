// Host-only: the reset of the whole simulation and the injection of faults
// into chosen platform calls.

#include <array>

#include "platform/host/internal.h"

namespace host {
namespace {

// Platform operations ask CallFails first, which counts them per Op and fails the one FailNthCall
// chose.
struct FaultState {
  std::array<int, static_cast<int>(Op::kCount)> calls{};
  std::array<int, static_cast<int>(Op::kCount)> failAt{};
};

FaultState& Faults() {
  static FaultState state;
  return state;
}

// Kept outside FaultState, so the count survives the Reset that clears the rest.
int& Resets() {
  static int resets = 0;
  return resets;
}

}  // namespace

void Reset() {
  ++Resets();
  Faults() = FaultState{};
  internal::ResetConsole();
  internal::ResetProcesses();
  internal::ResetRegistry();
  internal::ResetPaths();
  internal::ResetFiles();
  internal::ResetShell();
  internal::ResetMutexes();
}

// The count runs from the last Reset, not from here: after three calls, 4 fails the next one and 2
// none.
void FailNthCall(Op op, int n) { Faults().failAt[static_cast<int>(op)] = n; }

int CallCount(Op op) { return Faults().calls[static_cast<int>(op)]; }

int internal::ResetCount() { return Resets(); }

bool internal::CallFails(Op op) {
  const int i = static_cast<int>(op);
  const int call = ++Faults().calls[i];
  // Equality fails a single call; later ones pass again.
  return Faults().failAt[i] != 0 && Faults().failAt[i] == call;
}

}  // namespace host
