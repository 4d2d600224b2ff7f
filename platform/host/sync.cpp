// Host implementation of the clock, the pause and the named mutexes: a
// simulated clock, which waits and pauses move on instead of sleeping, and
// simulated mutexes that tests have other programs hold.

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

struct SyncState {
  std::map<std::u16string, Mutex> mutexes;
  std::map<platform::Handle, std::u16string> held;
  platform::Handle nextHandle = 0x200000;
  std::vector<MutexCall> calls;
};

SyncState& State() {
  static SyncState state;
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

void internal::ResetSync() { State() = SyncState{}; }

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

}  // namespace host

namespace platform {

using host::Op;
using host::internal::CallFails;

std::uint32_t TickCount() {
  return static_cast<std::uint32_t>(host::WaitedMs());
}

void Pause(std::uint32_t ms) { host::internal::AdvanceClock(ms); }

bool WaitForMutexFree(const char16_t* name, std::uint32_t timeoutMs) {
  host::MutexCall call{host::MutexCall::kWaitFree, name, timeoutMs,
                       host::WaitedMs(), true};
  const auto it = host::State().mutexes.find(name);
  if (CallFails(Op::kWaitForMutexFree)) {
    call.result = false;  // it could not be opened
  } else if (it != host::State().mutexes.end() && !it->second.ours) {
    call.result = host::WaitFor(it->second, timeoutMs);
  }
  host::State().calls.push_back(call);
  return call.result;
}

Handle TakeMachineMutex(const char16_t* name) {
  host::MutexCall call{host::MutexCall::kTake, name, host::kNever,
                       host::WaitedMs(), false};
  auto& mutexes = host::State().mutexes;
  auto it = mutexes.find(name);
  Handle taken = kNoHandle;
  if (!CallFails(Op::kTakeMachineMutex) &&
      (it == mutexes.end() || it->second.byAdministrators)) {
    if (it == mutexes.end())
      it = mutexes.emplace(name, host::Mutex{0, true}).first;
    // Held for good, the real wait never ends; here it ends with the clock.
    host::WaitFor(it->second, UINT64_MAX);
    it->second.ours = true;
    taken = host::State().nextHandle++;
    host::State().held[taken] = name;
    call.result = true;
  }
  host::State().calls.push_back(call);
  return taken;
}

void ReleaseMachineMutex(Handle mutex) {
  const auto it = host::State().held.find(mutex);
  if (it == host::State().held.end()) return;
  host::State().calls.push_back(
      {host::MutexCall::kRelease, it->second, 0, host::WaitedMs(), true});
  host::State().mutexes.erase(it->second);
  host::State().held.erase(it);
}

}  // namespace platform
