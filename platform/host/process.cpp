// Host implementation of the process snapshot and control, a process's
// session and the jobs of the interpreters: a simulated process table, since
// the launcher's processes are Windows ones. Waits are recorded with their
// time limit and take simulated time, never slept.

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <vector>

#include "platform/host/internal.h"
#include "platform/platform.h"
#include "platform/text.h"

namespace host {
namespace {

struct OpenHandle {
  enum Kind { kSnapshot, kProcess, kJob } kind = kSnapshot;
  std::vector<SimProcess> picture;  // a snapshot's processes at its moment
  std::size_t next = 0;             // a snapshot's next entry
  std::uint32_t processId = 0;      // a process handle's process
  int job = 0;                      // a job handle's job
};

// A job of the simulation. As Windows documents it, a named job's name goes
// with its last handle, even while processes remain in it: the launcher's
// own, a squatter's, or those handed to its processes, which last as long as
// they run. Wine differs (it keeps the name while a process of the job
// runs, e2e.waits records it); the host holds to Windows.
struct SimJob {
  std::u16string name;  // empty: none
  Maker maker = Maker::kAdministrators;
  bool heldForGood = false;            // another program holds a handle
  std::vector<std::uint32_t> holders;  // processes given a handle
};

// A process of the table, with the simulated time at which it ends by
// itself.
struct Running {
  SimProcess process;
  std::uint64_t endsAtMs;
  int job;  // the job it is in; 0: none
};

struct ProcessState {
  std::vector<Running> table;
  std::vector<ProcessCall> calls;
  std::map<platform::Handle, OpenHandle> handles;
  platform::Handle nextHandle = 0x100;
  std::uint64_t nowMs = 0;
  // What each interpreter start leaves in its job, by start.
  std::map<int, std::vector<SimProcess>> jobProcesses;
  bool jobsAvailable = true;
  int jobs = 0;
  std::map<int, SimJob> jobTable;
  std::uint32_t ownParent = 0;
  std::uint64_t ownCreatedAt = 0;
};

ProcessState& State() {
  static ProcessState state;
  return state;
}

std::uint64_t EndTime(const SimProcess& p) {
  return p.endsAfterMs == kNever ? UINT64_MAX : State().nowMs + p.endsAfterMs;
}

// The processes whose time has come end.
void Prune() {
  std::vector<Running>& table = State().table;
  table.erase(std::remove_if(
                  table.begin(), table.end(),
                  [](const Running& r) { return r.endsAtMs <= State().nowMs; }),
              table.end());
}

Running* Find(std::uint32_t processId) {
  Prune();
  for (Running& r : State().table) {
    if (r.process.processId == processId) return &r;
  }
  return nullptr;
}

void End(std::uint32_t processId) {
  std::vector<Running>& table = State().table;
  for (auto it = table.begin(); it != table.end(); ++it) {
    if (it->process.processId == processId) {
      table.erase(it);
      return;
    }
  }
}

platform::Handle NewHandle(OpenHandle handle) {
  const platform::Handle h = State().nextHandle++;
  State().handles.emplace(h, std::move(handle));
  return h;
}

OpenHandle* Lookup(platform::Handle h, OpenHandle::Kind kind) {
  auto it = State().handles.find(h);
  if (it == State().handles.end() || it->second.kind != kind) return nullptr;
  return &it->second;
}

bool ReadEntry(platform::Handle snapshot, platform::ProcessEntry* entry) {
  OpenHandle* handle = Lookup(snapshot, OpenHandle::kSnapshot);
  if (handle == nullptr) return false;
  if (handle->next >= handle->picture.size()) return false;
  const SimProcess& p = handle->picture[handle->next++];
  entry->processId = p.processId;
  entry->parentProcessId = p.parentProcessId;
  text::Copy(entry->exeFile, platform::kMaxPath, p.exeFile.c_str());
  return true;
}

void Record(ProcessCall::Kind kind, std::uint32_t processId,
            std::uint32_t argument) {
  State().calls.push_back({kind, processId, argument, State().nowMs});
}

}  // namespace

void internal::ResetProcesses() { State() = ProcessState{}; }

namespace {

// Whether a handle of job id is open anywhere, so that its name exists.
bool JobHeld(int id, const SimJob& job) {
  if (job.heldForGood) return true;
  for (const auto& [h, handle] : State().handles) {
    if (handle.kind == OpenHandle::kJob && handle.job == id) return true;
  }
  for (const std::uint32_t holder : job.holders) {
    if (Find(holder) != nullptr) return true;
  }
  return false;
}

// The job that holds the whole name now; 0 for none.
int JobNamed(const std::u16string& name) {
  for (const auto& [id, job] : State().jobTable) {
    if (job.name == name && JobHeld(id, job)) return id;
  }
  return 0;
}

int NewJob(SimJob job) {
  const int id = ++State().jobs;
  State().jobTable[id] = std::move(job);
  return id;
}

}  // namespace

platform::Handle internal::MakeJob(const char16_t* lock) {
  if (!State().jobsAvailable) return platform::kNoHandle;
  // The first of the run's names that nothing holds; none: no name.
  SimJob named;
  for (std::uint32_t nth = 1; nth <= platform::kPatchJobNames; ++nth) {
    const std::u16string name = JobName(lock, nth);
    if (JobNamed(name) == 0) {
      named.name = name;
      break;
    }
  }
  OpenHandle job;
  job.kind = OpenHandle::kJob;
  job.job = NewJob(named);
  return NewHandle(job);
}

void internal::KeepJobNameWith(platform::Handle job,
                               const std::vector<std::uint32_t>& processIds) {
  const OpenHandle* handle = Lookup(job, OpenHandle::kJob);
  if (handle == nullptr) return;
  for (const std::uint32_t id : processIds) {
    const Running* p = Find(id);
    // One that may not be opened is given none.
    if (p != nullptr && !p->process.openFails) {
      State().jobTable[handle->job].holders.push_back(id);
    }
  }
}

bool internal::NamedJobProcesses(const std::u16string& name, Maker* maker,
                                 std::vector<std::uint32_t>* processIds) {
  const int id = JobNamed(name);
  if (id == 0) return false;
  *maker = State().jobTable[id].maker;
  processIds->clear();
  for (const Running& r : State().table) {
    if (r.job == id) processIds->push_back(r.process.processId);
  }
  return true;
}

bool internal::SpaceHoldsJob(const std::u16string& lock) {
  const std::u16string prefix = lock + u"\\";
  for (const auto& [id, job] : State().jobTable) {
    if (job.name.rfind(prefix, 0) == 0 && JobHeld(id, job)) return true;
  }
  return false;
}

void HoldJob(const std::u16string& name,
             const std::vector<SimProcess>& processes, Maker maker,
             bool untilTheyEnd) {
  SimJob job{name, maker, !untilTheyEnd, {}};
  for (const SimProcess& p : processes) {
    if (untilTheyEnd) job.holders.push_back(p.processId);
  }
  const int id = NewJob(job);
  for (const SimProcess& p : processes) {
    State().table.push_back({p, EndTime(p), id});
  }
}

std::u16string JobNameOf(std::uint32_t processId) {
  const Running* p = Find(processId);
  if (p == nullptr || p->job == 0) return u"";
  const SimJob& job = State().jobTable[p->job];
  return JobHeld(p->job, job) ? job.name : u"";
}

void internal::StartJobProcesses(int nth, platform::Handle job) {
  const OpenHandle* handle = Lookup(job, OpenHandle::kJob);
  const auto started = State().jobProcesses.find(nth);
  if (started == State().jobProcesses.end()) return;
  for (const SimProcess& p : started->second) {
    State().table.push_back({p, EndTime(p), handle ? handle->job : 0});
  }
}

void internal::EndProcess(platform::Handle process, std::uint32_t exitCode) {
  OpenHandle* handle = Lookup(process, OpenHandle::kProcess);
  if (handle == nullptr) return;
  const std::uint32_t id = handle->processId;
  Record(ProcessCall::kTerminate, id, exitCode);
  const Running* p = Find(id);
  if (p != nullptr && p->process.endsOnTerminate) End(id);
}

bool internal::WaitForProcess(platform::Handle object,
                              std::uint32_t timeoutMs) {
  OpenHandle* handle = Lookup(object, OpenHandle::kProcess);
  if (handle == nullptr) return false;
  const std::uint32_t id = handle->processId;
  Record(ProcessCall::kWait, id, timeoutMs);
  if (CallFails(Op::kWaitForHandle)) return false;  // WAIT_FAILED, at once
  const Running* p = Find(id);
  if (p == nullptr) return true;  // ended before: signalled at once
  const std::uint64_t now = State().nowMs;
  if (p->endsAtMs - now <= timeoutMs) {
    State().nowMs = p->endsAtMs;
    End(id);
    return true;
  }
  State().nowMs += timeoutMs;  // WAIT_TIMEOUT
  return false;
}

void internal::AdvanceClock(std::uint64_t ms) { State().nowMs += ms; }

void AddProcess(const SimProcess& process) {
  State().table.push_back({process, EndTime(process), 0});
}

void SetOwnProcess(std::uint32_t parentProcessId, std::uint64_t createdAt) {
  State().ownParent = parentProcessId;
  State().ownCreatedAt = createdAt;
}

void SetJobProcesses(int nth, const std::vector<SimProcess>& processes) {
  State().jobProcesses[nth] = processes;
}

void SetJobsAvailable(bool available) { State().jobsAvailable = available; }

bool ProcessRunning(std::uint32_t processId) {
  return Find(processId) != nullptr;
}

const std::vector<ProcessCall>& ProcessCalls() { return State().calls; }

int OpenProcessHandles() { return static_cast<int>(State().handles.size()); }

std::uint64_t WaitedMs() { return State().nowMs; }

void AdvanceClock(std::uint64_t ms) { internal::AdvanceClock(ms); }

}  // namespace host

namespace platform {

using host::Op;
using host::internal::CallFails;

Handle CreateProcessSnapshot() {
  if (CallFails(Op::kCreateProcessSnapshot)) return kNoHandle;
  host::Prune();
  host::OpenHandle snapshot;  // a snapshot
  // Every snapshot holds the process that takes it, so none is empty.
  const std::u16string own = host::internal::ExecutablePath();
  host::SimProcess self{static_cast<std::uint32_t>(getpid()),
                        own.substr(own.rfind(u'\\') + 1)};
  self.parentProcessId = host::State().ownParent;
  snapshot.picture.push_back(self);
  for (const host::Running& r : host::State().table) {
    snapshot.picture.push_back(r.process);
  }
  return host::NewHandle(std::move(snapshot));
}

bool FirstProcess(Handle snapshot, ProcessEntry* entry) {
  if (CallFails(Op::kFirstProcess)) return false;
  host::OpenHandle* handle =
      host::Lookup(snapshot, host::OpenHandle::kSnapshot);
  if (handle != nullptr) handle->next = 0;
  return host::ReadEntry(snapshot, entry);
}

bool NextProcess(Handle snapshot, ProcessEntry* entry) {
  if (CallFails(Op::kNextProcess)) return false;
  return host::ReadEntry(snapshot, entry);
}

Handle OpenProcessById(std::uint32_t access, std::uint32_t processId,
                       long* error) {
  host::Record(host::ProcessCall::kOpen, processId, access);
  constexpr long kErrorInvalidParameter = 87;  // no such process
  long why = kErrorAccessDenied;
  const host::Running* p = host::Find(processId);
  if (!CallFails(Op::kOpenProcessById)) {
    if (p != nullptr && !p->process.openFails) {
      host::OpenHandle process;
      process.kind = host::OpenHandle::kProcess;
      process.processId = processId;
      return host::NewHandle(process);
    }
    if (p == nullptr) why = kErrorInvalidParameter;
  }
  if (error != nullptr) *error = why;
  return kNoHandle;
}

std::uint32_t OwnProcessId() { return static_cast<std::uint32_t>(getpid()); }

bool GetProcessCreationTime(std::uint32_t processId, std::uint64_t* time) {
  if (CallFails(Op::kGetProcessCreationTime)) return false;
  if (processId == OwnProcessId()) {
    *time = host::State().ownCreatedAt;
    return true;
  }
  // Opened with the right to query it, as Windows needs.
  const host::Running* p = host::Find(processId);
  if (p == nullptr || p->process.openFails) return false;
  *time = p->process.createdAt;
  return true;
}

std::uint32_t TickCount() {
  return static_cast<std::uint32_t>(host::State().nowMs);
}

void CloseSystemHandle(Handle handle) { host::State().handles.erase(handle); }

bool GetProcessSession(std::uint32_t processId, std::uint32_t* session) {
  if (CallFails(Op::kGetProcessSession)) return false;
  // Wine answers access denied for a process whose rights deny everything,
  // as they deny opening it, and invalid parameter for no such process.
  const host::Running* p = host::Find(processId);
  if (p == nullptr || p->process.openFails) return false;
  *session = p->process.sessionId;
  return true;
}

bool ListJobProcesses(Handle job, std::vector<std::uint32_t>* processIds) {
  if (CallFails(Op::kListJobProcesses)) return false;
  const host::OpenHandle* handle = host::Lookup(job, host::OpenHandle::kJob);
  if (handle == nullptr) return false;
  host::Prune();
  processIds->clear();
  for (const host::Running& r : host::State().table) {
    if (r.job == handle->job) processIds->push_back(r.process.processId);
  }
  return true;
}

}  // namespace platform
