// Host implementation of the process snapshot and control, and of a
// process's session: a simulated process table, since the launcher's
// processes are Windows ones. Waits are recorded with their time limit and
// take simulated time, never slept.

#include <map>
#include <vector>

#include "platform/host/internal.h"
#include "platform/platform.h"
#include "platform/text.h"

namespace host {
namespace {

struct OpenHandle {
  bool snapshot;
  std::vector<SimProcess> picture;  // a snapshot's processes at its moment
  std::size_t next = 0;             // a snapshot's next entry
  std::uint32_t processId = 0;      // a process handle's process
};

struct ProcessState {
  std::vector<SimProcess> table;
  std::vector<ProcessCall> calls;
  std::map<platform::Handle, OpenHandle> handles;
  platform::Handle nextHandle = 0x100;
  std::uint64_t waitedMs = 0;
};

ProcessState& State() {
  static ProcessState state;
  return state;
}

SimProcess* Find(std::uint32_t processId) {
  for (SimProcess& p : State().table) {
    if (p.processId == processId) return &p;
  }
  return nullptr;
}

void End(std::uint32_t processId) {
  std::vector<SimProcess>& table = State().table;
  for (auto it = table.begin(); it != table.end(); ++it) {
    if (it->processId == processId) {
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

OpenHandle* Lookup(platform::Handle h) {
  auto it = State().handles.find(h);
  return it == State().handles.end() ? nullptr : &it->second;
}

bool ReadEntry(platform::Handle snapshot, platform::ProcessEntry* entry) {
  OpenHandle* handle = Lookup(snapshot);
  if (handle == nullptr || !handle->snapshot) return false;
  if (handle->next >= handle->picture.size()) return false;
  const SimProcess& p = handle->picture[handle->next++];
  entry->processId = p.processId;
  text::Copy(entry->exeFile, platform::kMaxPath, p.exeFile.c_str());
  return true;
}

}  // namespace

void internal::ResetProcesses() { State() = ProcessState{}; }

void AddProcess(const SimProcess& process) { State().table.push_back(process); }

bool ProcessRunning(std::uint32_t processId) {
  return Find(processId) != nullptr;
}

const std::vector<ProcessCall>& ProcessCalls() { return State().calls; }

int OpenProcessHandles() { return static_cast<int>(State().handles.size()); }

std::uint64_t WaitedMs() { return State().waitedMs; }

}  // namespace host

namespace platform {

using host::Op;
using host::internal::CallFails;

Handle CreateProcessSnapshot() {
  if (CallFails(Op::kCreateProcessSnapshot)) return kNoHandle;
  return host::NewHandle({true, host::State().table});
}

bool FirstProcess(Handle snapshot, ProcessEntry* entry) {
  if (CallFails(Op::kFirstProcess)) return false;
  host::OpenHandle* handle = host::Lookup(snapshot);
  if (handle != nullptr) handle->next = 0;
  return host::ReadEntry(snapshot, entry);
}

bool NextProcess(Handle snapshot, ProcessEntry* entry) {
  if (CallFails(Op::kNextProcess)) return false;
  return host::ReadEntry(snapshot, entry);
}

Handle OpenProcessById(std::uint32_t access, std::uint32_t processId,
                       long* error) {
  host::State().calls.push_back({host::ProcessCall::kOpen, processId, access});
  constexpr long kErrorInvalidParameter = 87;  // no such process
  long why = kErrorAccessDenied;
  const host::SimProcess* p = host::Find(processId);
  if (!CallFails(Op::kOpenProcessById)) {
    if (p != nullptr && !p->openFails) {
      return host::NewHandle({false, {}, 0, processId});
    }
    if (p == nullptr) why = kErrorInvalidParameter;
  }
  if (error != nullptr) *error = why;
  return kNoHandle;
}

void EndProcess(Handle process, std::uint32_t exitCode) {
  host::OpenHandle* handle = host::Lookup(process);
  if (handle == nullptr || handle->snapshot) return;
  const std::uint32_t id = handle->processId;
  host::State().calls.push_back({host::ProcessCall::kTerminate, id, exitCode});
  const host::SimProcess* p = host::Find(id);
  if (p != nullptr && p->endsOnTerminate) host::End(id);
}

bool WaitForHandle(Handle object, std::uint32_t timeoutMs) {
  host::OpenHandle* handle = host::Lookup(object);
  if (handle == nullptr || handle->snapshot) return false;
  const std::uint32_t id = handle->processId;
  host::State().calls.push_back({host::ProcessCall::kWait, id, timeoutMs});
  if (CallFails(Op::kWaitForHandle)) return false;  // WAIT_FAILED, at once
  const host::SimProcess* p = host::Find(id);
  if (p == nullptr) return true;  // ended before: signalled at once
  if (p->endsAfterMs <= timeoutMs) {
    host::State().waitedMs += p->endsAfterMs;
    host::End(id);
    return true;
  }
  host::State().waitedMs += timeoutMs;  // WAIT_TIMEOUT
  return false;
}

void CloseSystemHandle(Handle handle) { host::State().handles.erase(handle); }

bool GetProcessSession(std::uint32_t processId, std::uint32_t* session) {
  if (CallFails(Op::kGetProcessSession)) return false;
  // Wine answers access denied for a process whose rights deny everything,
  // as they deny opening it, and invalid parameter for no such process.
  const host::SimProcess* p = host::Find(processId);
  if (p == nullptr || p->openFails) return false;
  *session = p->sessionId;
  return true;
}

}  // namespace platform
