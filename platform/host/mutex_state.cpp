// Host-only: the simulated named mutexes, which tests have other programs
// hold, the run lock's private namespace, and their waits, which move the
// simulated clock on instead of sleeping (host/run.cpp and host/mutex.cpp
// give them out as the platform's). As Windows documents private
// namespaces, only a token that holds the boundary's SIDs (here the
// administrators': an elevated program's) makes or opens the run lock's,
// and only an administrator makes an object in it.

#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "platform/host/internal.h"
#include "platform/platform.h"

namespace host {
namespace {

// When another program holds it: from fromMs until it lets it go at toMs.
struct Hold {
  std::uint64_t fromMs;
  std::uint64_t toMs;
};

struct Mutex {
  std::vector<Hold> holds;
  Maker maker;
  bool ours = false;  // this program holds it
};

// The hold of mutex at nowMs; null when another program does not hold it.
const Hold* HoldAt(const Mutex& mutex, std::uint64_t nowMs) {
  for (const Hold& h : mutex.holds) {
    if (h.fromMs <= nowMs && nowMs < h.toMs) return &h;
  }
  return nullptr;
}

// The names of a run lock that this program holds.
struct HeldLock {
  std::u16string lock;
  std::u16string mark;
};

struct MutexState {
  // By whole name; those of a namespace as "LOCK\Lock", which no Global
  // name can be.
  std::map<std::u16string, Mutex> mutexes;
  std::map<platform::Handle, HeldLock> held;
  platform::Handle nextHandle = 0x200000;
  bool namespaces = true;
  std::vector<MutexCall> calls;
};

MutexState& State() {
  static MutexState state;
  return state;
}

// Waits for the other holder of mutex to let it go, at most timeoutMs (all
// of it for kNever): whether it did.
bool WaitFor(const Mutex& mutex, std::uint64_t timeoutMs) {
  for (const Hold* h; (h = HoldAt(mutex, WaitedMs())) != nullptr;) {
    const std::uint64_t left = h->toMs - WaitedMs();
    if (left > timeoutMs) {
      internal::AdvanceClock(timeoutMs);
      return false;
    }
    internal::AdvanceClock(left);
    timeoutMs -= left;
  }
  return true;
}

bool Counts(Maker maker, bool runLock) {
  return maker == Maker::kAdministrators ||
         (maker == Maker::kNobody && !runLock);
}

const Mutex* Find(const std::u16string& name) {
  const auto it = State().mutexes.find(name);
  return it == State().mutexes.end() ? nullptr : &it->second;
}

// A mutex as a program asks about it, without waiting.
platform::MutexStanding Standing(const std::u16string& name, bool runLock) {
  using S = platform::MutexStanding;
  const Mutex* m = Find(name);
  if (m == nullptr) return S::kFree;
  if (m->maker == Maker::kAdministrators && internal::Elevated() != 1) {
    return S::kUnknown;  // its rights are for the administrators alone
  }
  if (!Counts(m->maker, runLock)) return S::kNotCounted;
  return !m->ours && HoldAt(*m, WaitedMs()) != nullptr ? S::kHeld : S::kFree;
}

std::u16string InSpace(const std::u16string& lock) { return lock + u"\\Lock"; }
std::u16string Global(const std::u16string& lock) { return u"Global\\" + lock; }
std::u16string Mark(const std::u16string& name, std::uint32_t processId) {
  return name + u'.' + FromUtf8(std::to_string(processId));
}

// Whether a run lock or a mark is there: its run holds it (with the last
// handle the mutex and its namespace go).
bool Exists(const Mutex* m) {
  return m != nullptr && (m->ours || HoldAt(*m, WaitedMs()) != nullptr);
}

// Whether this program can have the namespace: Windows makes them, and its
// token holds the administrators.
bool SpaceUsable() { return State().namespaces && internal::Elevated() == 1; }

}  // namespace

void internal::ResetMutexes() { State() = MutexState{}; }

void HoldMutex(const std::u16string& name, std::uint32_t heldForMs, Maker maker,
               std::uint32_t afterMs) {
  const std::uint64_t from = WaitedMs() + afterMs;
  const std::uint64_t to = heldForMs == kNever ? UINT64_MAX : from + heldForMs;
  Mutex& m = State().mutexes[name];
  m.maker = maker;
  m.holds.push_back({from, to});
}

bool HoldsMutex(const std::u16string& name) {
  const Mutex* m = Find(name);
  return m != nullptr && m->ours;
}

void SetPrivateNamespaces(bool available) { State().namespaces = available; }

void HoldRunLock(const std::u16string& lock, std::uint32_t processId,
                 std::uint32_t heldForMs) {
  const std::u16string name = State().namespaces ? InSpace(lock) : Global(lock);
  HoldMutex(name, heldForMs);
  HoldMutex(Mark(name, processId), heldForMs);
}

const std::vector<MutexCall>& MutexCalls() { return State().calls; }

using internal::CallFails;

bool internal::WaitForMutexFree(const char16_t* name, std::uint32_t timeoutMs) {
  MutexCall call{MutexCall::kWaitFree, name, timeoutMs, WaitedMs(), true};
  const platform::MutexStanding standing = Standing(name, false);
  if (CallFails(Op::kWaitForMutexFree) ||
      standing == platform::MutexStanding::kUnknown) {
    call.result = false;  // it could not be opened
  } else if (standing == platform::MutexStanding::kHeld) {
    call.result = WaitFor(*Find(name), timeoutMs);
  }
  State().calls.push_back(call);
  return call.result;
}

platform::Handle internal::TakeRunLock(const char16_t* lock) {
  const bool inSpace = SpaceUsable();
  const std::u16string name = inSpace ? InSpace(lock) : Global(lock);
  MutexCall call{MutexCall::kTake, name, kNever, WaitedMs(), false};
  auto& mutexes = State().mutexes;
  auto it = mutexes.find(name);
  platform::Handle taken = platform::kNoHandle;
  if (!CallFails(Op::kTakeRunLock) &&
      (it == mutexes.end() || Counts(it->second.maker, true))) {
    if (it == mutexes.end()) {
      it = mutexes.emplace(name, Mutex{{}, Maker::kAdministrators}).first;
    }
    // Held for good, the real wait never ends; here it ends with the clock.
    WaitFor(it->second, UINT64_MAX);
    it->second.ours = true;
    const std::u16string mark =
        Mark(name, static_cast<std::uint32_t>(getpid()));
    mutexes[mark] = {{}, Maker::kAdministrators, true};
    taken = State().nextHandle++;
    State().held[taken] = {name, mark};
    call.result = true;
  }
  State().calls.push_back(call);
  return taken;
}

void internal::ReleaseRunLock(platform::Handle held) {
  const auto it = State().held.find(held);
  if (it == State().held.end()) return;
  State().calls.push_back(
      {MutexCall::kRelease, it->second.lock, 0, WaitedMs(), true});
  State().mutexes.erase(it->second.lock);
  State().mutexes.erase(it->second.mark);
  State().held.erase(it);
}

platform::MutexStanding internal::QueryInstallerMutex(const char16_t* name) {
  if (CallFails(Op::kQueryMutex)) return platform::MutexStanding::kUnknown;
  return Standing(name, false);
}

platform::MutexStanding internal::QueryRunLock(const char16_t* lock) {
  if (CallFails(Op::kQueryMutex)) return platform::MutexStanding::kUnknown;
  if (!State().namespaces) return Standing(Global(lock), true);
  // No namespace is found where no run has made one; one that exists
  // refuses a token without the administrators.
  if (!Exists(Find(InSpace(lock)))) return platform::MutexStanding::kFree;
  if (!SpaceUsable()) return platform::MutexStanding::kUnknown;
  return Standing(InSpace(lock), true);
}

std::u16string internal::JobName(const std::u16string& lock,
                                 std::uint32_t nth) {
  const std::u16string n = FromUtf8(std::to_string(nth));
  return SpaceUsable() ? lock + u"\\Job." + n : Global(lock) + u".Job." + n;
}

platform::PatchJobs internal::QueryPatchJobs(const char16_t* lock) {
  platform::PatchJobs jobs;
  if (CallFails(Op::kQueryPatchJobs)) {
    jobs.unknown = true;
    return jobs;
  }
  if (State().namespaces) {
    // Opened only while a handle of it is open: a run's, or one that a run
    // gave the work it left, with a handle of the job.
    if (!Exists(Find(InSpace(lock))) && !SpaceHoldsJob(lock)) return jobs;
    if (!SpaceUsable()) {
      jobs.unknown = true;
      return jobs;
    }
  }
  for (std::uint32_t nth = 1; nth <= platform::kPatchJobNames; ++nth) {
    Maker maker = Maker::kAdministrators;
    std::vector<std::uint32_t> ids;
    if (!NamedJobProcesses(JobName(lock, nth), &maker, &ids)) continue;
    if (!State().namespaces) {
      // Its rights are for the administrators alone; a user's counts not.
      if (maker == Maker::kAdministrators && Elevated() != 1) {
        jobs.unknown = true;
        continue;
      }
      if (!Counts(maker, true)) continue;
    }
    jobs.processIds.insert(jobs.processIds.end(), ids.begin(), ids.end());
  }
  return jobs;
}

bool internal::HoldsRunLock(const char16_t* lock, std::uint32_t processId) {
  if (CallFails(Op::kHoldsRunLock)) return false;
  const bool inSpace = State().namespaces;
  if (inSpace && !SpaceUsable()) return false;
  const Mutex* mark =
      Find(Mark(inSpace ? InSpace(lock) : Global(lock), processId));
  return Exists(mark) && Counts(mark->maker, true);
}

}  // namespace host
