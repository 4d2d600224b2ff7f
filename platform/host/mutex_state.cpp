// Host-only: the simulated named mutexes, which tests have other programs
// hold, and their waits, which move the simulated clock on instead of
// sleeping (host/run.cpp gives them out as the platform's).

#include <map>
#include <string>
#include <vector>

#include "platform/host/internal.h"
#include "platform/platform.h"

namespace host {
namespace {

struct Mutex {
  std::uint64_t freeAtMs;  // when its other holder lets it go
  bool byAdministrators;
  bool ours = false;  // this program holds it
};

struct MutexState {
  std::map<std::u16string, Mutex> mutexes;
  std::map<platform::Handle, std::u16string> held;
  platform::Handle nextHandle = 0x200000;
  std::vector<MutexCall> calls;
};

MutexState& State() {
  static MutexState state;
  return state;
}

// Waits for the other holder of mutex to let it go, at most timeoutMs (all
// of it for kNever): whether it did.
bool WaitFor(const Mutex& mutex, std::uint64_t timeoutMs) {
  const std::uint64_t now = WaitedMs();
  if (mutex.freeAtMs <= now) return true;
  if (mutex.freeAtMs - now <= timeoutMs) {
    internal::AdvanceClock(mutex.freeAtMs - now);
    return true;
  }
  internal::AdvanceClock(timeoutMs);
  return false;
}

}  // namespace

void internal::ResetMutexes() { State() = MutexState{}; }

void HoldMutex(const std::u16string& name, std::uint32_t heldForMs,
               bool byAdministrators) {
  const std::uint64_t freeAt =
      heldForMs == kNever ? UINT64_MAX : WaitedMs() + heldForMs;
  State().mutexes[name] = {freeAt, byAdministrators};
}

bool HoldsMutex(const std::u16string& name) {
  const auto it = State().mutexes.find(name);
  return it != State().mutexes.end() && it->second.ours;
}

const std::vector<MutexCall>& MutexCalls() { return State().calls; }

using internal::CallFails;

bool internal::WaitForMutexFree(const char16_t* name, std::uint32_t timeoutMs) {
  MutexCall call{MutexCall::kWaitFree, name, timeoutMs, WaitedMs(), true};
  const auto it = State().mutexes.find(name);
  if (CallFails(Op::kWaitForMutexFree)) {
    call.result = false;  // it could not be opened
  } else if (it != State().mutexes.end() && !it->second.ours) {
    call.result = WaitFor(it->second, timeoutMs);
  }
  State().calls.push_back(call);
  return call.result;
}

platform::Handle internal::TakeMachineMutex(const char16_t* name) {
  MutexCall call{MutexCall::kTake, name, kNever, WaitedMs(), false};
  auto& mutexes = State().mutexes;
  auto it = mutexes.find(name);
  platform::Handle taken = platform::kNoHandle;
  if (!CallFails(Op::kTakeMachineMutex) &&
      (it == mutexes.end() || it->second.byAdministrators)) {
    if (it == mutexes.end()) it = mutexes.emplace(name, Mutex{0, true}).first;
    // Held for good, the real wait never ends; here it ends with the clock.
    WaitFor(it->second, UINT64_MAX);
    it->second.ours = true;
    taken = State().nextHandle++;
    State().held[taken] = name;
    call.result = true;
  }
  State().calls.push_back(call);
  return taken;
}

int internal::MutexHeldByOther(const char16_t* name) {
  const auto it = State().mutexes.find(name);
  if (it == State().mutexes.end() || it->second.ours) return 0;
  if (it->second.byAdministrators && Elevated() == 0) return -1;
  return it->second.freeAtMs > WaitedMs() ? 1 : 0;
}

void internal::ReleaseMachineMutex(platform::Handle mutex) {
  const auto it = State().held.find(mutex);
  if (it == State().held.end()) return;
  State().calls.push_back(
      {MutexCall::kRelease, it->second, 0, WaitedMs(), true});
  State().mutexes.erase(it->second);
  State().held.erase(it);
}

}  // namespace host
