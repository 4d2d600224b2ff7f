// Host-only: the simulated named mutexes, which tests have other programs
// hold, the run lock's private namespace, and their waits, which move the
// simulated clock on instead of sleeping (host/run.cpp and host/mutex.cpp
// give them out as the platform's). Each look answers call by call as
// Windows does, recorded under Wine (tests/data/mutex_look.txt): the code
// above judges their makers. As Windows documents private namespaces, only
// a token that holds the boundary's SIDs (here the administrators': an
// elevated program's) makes or opens the run lock's, and only an
// administrator makes an object in it.

#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "platform/host/internal.h"
#include "platform/platform.h"

namespace host {
namespace {

using platform::LockSpace;
using platform::ObjectOwner;

// When another program holds it: from fromMs until it lets it go at toMs,
// or ends without letting it go (abandons), when the next wait is told so.
struct Hold {
  std::uint64_t fromMs;
  std::uint64_t toMs;
  bool abandons = false;
};

struct Mutex {
  std::vector<Hold> holds;
  Maker maker;
  bool ours = false;  // this program holds it
  // Its holder's handle is its last: it is gone once the hold ends, as a
  // run's lock and mark are.
  bool goesWithHold = false;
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

// Whether a run lock or a mark is there: its run holds it (with the last
// handle the mutex and its namespace go).
bool Exists(const Mutex* m) {
  return m != nullptr && (m->ours || HoldAt(*m, WaitedMs()) != nullptr);
}

Mutex* Find(const std::u16string& name) {
  const auto it = State().mutexes.find(name);
  if (it == State().mutexes.end()) return nullptr;
  return it->second.goesWithHold && !Exists(&it->second) ? nullptr
                                                         : &it->second;
}

// What WaitForSingleObject answers for mutex, waiting at most timeoutMs
// (all of it for kNever) while another holds it: the clock moves on to
// when the holder lets it go. A hold that ended without letting it go
// gives WAIT_ABANDONED to the first wait after it, as the mutex is then
// this thread's, and released.
std::uint32_t WaitFor(Mutex* mutex, std::uint64_t timeoutMs) {
  if (mutex->ours) return platform::kWaitObject0;  // held again, recursively
  for (const Hold* h; (h = HoldAt(*mutex, WaitedMs())) != nullptr;) {
    const std::uint64_t left = h->toMs - WaitedMs();
    if (left > timeoutMs) {
      internal::AdvanceClock(timeoutMs);
      return platform::kWaitTimeout;
    }
    internal::AdvanceClock(left);
    timeoutMs -= left;
  }
  for (Hold& h : mutex->holds) {
    if (h.abandons && h.toMs <= WaitedMs()) {
      h.abandons = false;
      return platform::kWaitAbandoned;
    }
  }
  return platform::kWaitObject0;
}

// The owner that each maker gives its mutexes and jobs.
ObjectOwner OwnerOf(Maker maker) {
  switch (maker) {
    case Maker::kAdministrators:
      return ObjectOwner::kAdministrators;
    case Maker::kNobody:
      return ObjectOwner::kNone;
    case Maker::kUser:
      break;
  }
  return ObjectOwner::kOther;
}

// Whether the rights of what maker made let this program open it: the
// administrators' are for them alone.
bool MayOpen(Maker maker) {
  return maker != Maker::kAdministrators || internal::Elevated() == 1;
}

// A look at the named mutex as OpenMutexW, GetSecurityInfo and
// WaitForSingleObject answer it (recorded under Wine,
// tests/data/mutex_look.txt).
platform::MutexLook Look(const std::u16string& name, std::uint32_t waitFor,
                         std::uint64_t timeoutMs) {
  platform::MutexLook look;
  Mutex* m = Find(name);
  if (m == nullptr || !MayOpen(m->maker)) {
    look.openError = m == nullptr ? platform::kErrorFileNotFound
                                  : platform::kErrorAccessDenied;
    return look;
  }
  look.owner = OwnerOf(m->maker);
  look.waited = (OwnerBit(look.owner) & waitFor) != 0;
  if (look.waited) look.wait = WaitFor(m, timeoutMs);
  return look;
}

std::u16string InSpace(const std::u16string& lock) { return lock + u"\\Lock"; }
std::u16string Global(const std::u16string& lock) { return u"Global\\" + lock; }
std::u16string Mark(const std::u16string& name, std::uint32_t processId) {
  return name + u'.' + FromUtf8(std::to_string(processId));
}

// Whether this program can have the namespace: Windows makes them, and its
// token holds the administrators.
bool SpaceUsable() { return State().namespaces && internal::Elevated() == 1; }

// Where the run's objects lie as OpenPrivateNamespaceW finds them: none
// where Windows makes no namespace (Global\); none is found where no run
// made one and nothing keeps it (a run's lock, or the work a run left with
// a handle of it); one that exists refuses a token without the
// administrators. A failing call fails as a denied one.
platform::LockSpaceLook SpaceLook(const std::u16string& lock, Op op) {
  if (internal::CallFails(op)) {
    return {LockSpace::kUnopened, platform::kErrorAccessDenied};
  }
  if (!State().namespaces) return {LockSpace::kGlobal, 0};
  if (!Exists(Find(InSpace(lock))) && !internal::SpaceHoldsJob(lock)) {
    return {LockSpace::kUnopened, platform::kErrorFileNotFound};
  }
  if (!SpaceUsable()) {
    return {LockSpace::kUnopened, platform::kErrorAccessDenied};
  }
  return {LockSpace::kNamespace, 0};
}

std::u16string LockName(const std::u16string& lock, LockSpace space) {
  return space == LockSpace::kNamespace ? InSpace(lock) : Global(lock);
}

}  // namespace

void internal::ResetMutexes() { State() = MutexState{}; }

void HoldMutex(const std::u16string& name, std::uint32_t heldForMs, Maker maker,
               std::uint32_t afterMs, bool abandons) {
  const std::uint64_t from = WaitedMs() + afterMs;
  const std::uint64_t to = heldForMs == kNever ? UINT64_MAX : from + heldForMs;
  Mutex& m = State().mutexes[name];
  m.maker = maker;
  m.holds.push_back({from, to, abandons});
}

bool HoldsMutex(const std::u16string& name) {
  const Mutex* m = Find(name);
  return m != nullptr && m->ours;
}

void SetPrivateNamespaces(bool available) { State().namespaces = available; }

void HoldRunLock(const std::u16string& lock, std::uint32_t processId,
                 std::uint32_t heldForMs) {
  const std::u16string name = State().namespaces ? InSpace(lock) : Global(lock);
  for (const std::u16string& n : {name, Mark(name, processId)}) {
    HoldMutex(n, heldForMs);
    State().mutexes[n].goesWithHold = true;
  }
}

const std::vector<MutexCall>& MutexCalls() { return State().calls; }

using internal::CallFails;

platform::MutexLook internal::LookAtMutex(const char16_t* name,
                                          std::uint32_t waitFor,
                                          std::uint32_t timeoutMs, Op op) {
  if (CallFails(op)) {
    platform::MutexLook look;
    look.openError = platform::kErrorAccessDenied;
    return look;
  }
  return Look(name, waitFor, timeoutMs);
}

platform::MutexLook internal::WaitForMutex(const char16_t* name,
                                           std::uint32_t waitFor,
                                           std::uint32_t timeoutMs) {
  MutexCall call{MutexCall::kWait, name, timeoutMs, WaitedMs(), false};
  const platform::MutexLook look =
      LookAtMutex(name, waitFor, timeoutMs, Op::kWaitForMutex);
  call.result = look.waited && look.wait != platform::kWaitTimeout;
  State().calls.push_back(call);
  return look;
}

platform::Handle internal::TakeRunLock(const char16_t* lock,
                                       std::uint32_t counted) {
  const bool inSpace = SpaceUsable();
  const std::u16string name = inSpace ? InSpace(lock) : Global(lock);
  MutexCall call{MutexCall::kTake, name, kNever, WaitedMs(), false};
  Mutex* m = Find(name);
  // CreateMutexW opens one that is there (ERROR_ALREADY_EXISTS), where its
  // rights let it: in the namespace only an administrator can have made
  // it, under Global\ its owner decides.
  const bool counts =
      m == nullptr || (MayOpen(m->maker) &&
                       (inSpace || (OwnerBit(OwnerOf(m->maker)) & counted)));
  platform::Handle taken = platform::kNoHandle;
  if (!CallFails(Op::kTakeRunLock) && counts) {
    if (m == nullptr) {
      m = &State().mutexes[name];
      *m = Mutex{{}, Maker::kAdministrators};
    }
    // Held for good, the real wait never ends; here it ends with the clock.
    WaitFor(m, UINT64_MAX);
    m->ours = true;
    const std::u16string mark =
        Mark(name, static_cast<std::uint32_t>(getpid()));
    State().mutexes[mark] = {{}, Maker::kAdministrators, true};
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

namespace {

// The run lock, or the mark of markOf beside it (0: the lock), looked at
// where the namespace lets the run's objects be found.
platform::RunLockLook LookAtLock(const char16_t* lock, std::uint32_t markOf,
                                 std::uint32_t waitFor, Op op) {
  platform::RunLockLook look;
  static_cast<platform::LockSpaceLook&>(look) = SpaceLook(lock, op);
  if (look.space == LockSpace::kUnopened) return look;
  const std::u16string name = LockName(lock, look.space);
  look.mutex = Look(markOf == 0 ? name : Mark(name, markOf), waitFor, 0);
  return look;
}

}  // namespace

platform::RunLockLook internal::LookAtRunLock(const char16_t* lock,
                                              std::uint32_t waitFor) {
  return LookAtLock(lock, 0, waitFor, Op::kLookAtMutex);
}

platform::RunLockLook internal::LookAtRunLockMark(const char16_t* lock,
                                                  std::uint32_t processId) {
  return LookAtLock(lock, processId, 0, Op::kLookAtRunLockMark);
}

std::u16string internal::JobName(const std::u16string& lock,
                                 std::uint32_t nth) {
  const std::u16string n = FromUtf8(std::to_string(nth));
  return SpaceUsable() ? lock + u"\\Job." + n : Global(lock) + u".Job." + n;
}

platform::PatchJobsLook internal::LookAtPatchJobs(const char16_t* lock) {
  platform::PatchJobsLook look;
  static_cast<platform::LockSpaceLook&>(look) =
      SpaceLook(lock, Op::kLookAtPatchJobs);
  if (look.space == LockSpace::kUnopened) return look;
  for (std::uint32_t nth = 1; nth <= platform::kPatchJobNames; ++nth) {
    platform::JobLook job;
    Maker maker = Maker::kAdministrators;
    if (!NamedJobProcesses(JobName(lock, nth), &maker, &job.processIds)) {
      job.openError = platform::kErrorFileNotFound;
    } else if (!MayOpen(maker)) {
      job.openError = platform::kErrorAccessDenied;
      job.processIds.clear();
    } else {
      job.owner = OwnerOf(maker);
      job.listed = true;
    }
    look.jobs.push_back(job);
  }
  return look;
}

}  // namespace host
