// Host implementation of PatchDeploy's run of the launcher: the job's
// messages from the processes a test scripts (host_deploy.h), given as
// Windows' port would give them, in simulated time.

#include <algorithm>
#include <map>
#include <memory>

#include "platform/deploy.h"
#include "platform/host/host_deploy.h"
#include "platform/host/internal.h"

namespace host {
namespace {

struct Pending {
  std::uint64_t atMs;  // when the port gives it, in simulated time
  platform::JobEvent event;
};

struct Run {
  bool inJob = true;
  std::vector<Pending> events;  // in the order the port gives them
  std::size_t next = 0;
};

struct DeployJobState {
  int resets = -1;  // the Reset this state was made after
  std::vector<ScriptedProcess> script;
  bool scriptInJob = true;
  std::vector<LaunchCall> calls;
  std::map<platform::Handle, std::unique_ptr<Run>> runs;
  platform::Handle nextHandle = 0x30000;
};

DeployJobState& State() {
  static DeployJobState state;
  if (state.resets != internal::ResetCount()) {
    state = DeployJobState{};
    state.resets = internal::ResetCount();
  }
  return state;
}

platform::JobEvent NewEvent(platform::JobEventKind kind, std::uint32_t id) {
  platform::JobEvent event{};
  event.kind = kind;
  event.processId = id;
  return event;
}

// The messages of one process, with what the port's reader could read at
// each: it opens the process at its new-process message when it still
// runs, and reads its image then if it can, else at its exit.
void AddMessages(const ScriptedProcess& p, bool isLauncher, std::uint64_t base,
                 std::vector<Pending>* events) {
  const std::uint64_t newAt = p.startMs + p.newMessageDelayMs;
  const bool ends = p.endMs != kStillRunning;
  const std::uint64_t exitAt = ends ? p.endMs + p.exitMessageDelayMs : 0;
  const bool opened = (!ends || (newAt < p.endMs && newAt < exitAt));
  const bool imageAtStart = opened && newAt >= p.startMs + p.imageAfterMs;
  platform::JobEvent created =
      NewEvent(platform::JobEventKind::kNewProcess, p.processId);
  if (opened) {
    created.parentKnown = true;
    created.parentId = p.parentId;
    if (imageAtStart) created.image = p.image;
  }
  events->push_back({base + newAt, created});
  if (!ends) return;
  platform::JobEvent exit =
      NewEvent(p.abnormal ? platform::JobEventKind::kAbnormalExit
                          : platform::JobEventKind::kExitProcess,
               p.processId);
  if (opened || isLauncher) {
    exit.exitCodeKnown = true;
    exit.exitCode = p.exitCode;
  }
  if (opened && !imageAtStart) exit.image = p.image;
  events->push_back({base + exitAt, exit});
}

std::vector<Pending> EventsOf(const std::vector<ScriptedProcess>& script,
                              bool inJob, std::uint64_t base) {
  std::vector<Pending> events;
  if (!inJob) {
    const ScriptedProcess& launcher = script.front();
    if (launcher.endMs == kStillRunning) return events;
    platform::JobEvent exit =
        NewEvent(platform::JobEventKind::kExitProcess, launcher.processId);
    exit.exitCodeKnown = true;
    exit.exitCode = launcher.exitCode;
    events.push_back({base + launcher.endMs, exit});
    return events;
  }
  bool allEnd = true;
  std::uint64_t lastExit = 0;
  for (std::size_t i = 0; i < script.size(); ++i) {
    AddMessages(script[i], i == 0, base, &events);
    allEnd = allEnd && script[i].endMs != kStillRunning;
    if (script[i].endMs != kStillRunning) {
      lastExit =
          std::max(lastExit, script[i].endMs + script[i].exitMessageDelayMs);
    }
  }
  if (allEnd) {
    events.push_back({base + lastExit,
                      NewEvent(platform::JobEventKind::kActiveProcessZero, 0)});
  }
  // The port keeps the order messages were posted in; those of one moment
  // keep the script's.
  std::stable_sort(
      events.begin(), events.end(),
      [](const Pending& a, const Pending& b) { return a.atMs < b.atMs; });
  return events;
}

}  // namespace

void ScriptJobRun(const std::vector<ScriptedProcess>& processes, bool inJob) {
  State().script = processes;
  State().scriptInJob = inJob;
}

const std::vector<LaunchCall>& LaunchCalls() { return State().calls; }

int OpenJobRuns() { return static_cast<int>(State().runs.size()); }

}  // namespace host

namespace platform {

LaunchResult StartInOwnJob(const std::u16string& application, Handle* run,
                           std::uint32_t* processId, long* error) {
  host::DeployJobState& state = host::State();
  const std::uint64_t now = host::WaitedMs();
  state.calls.push_back({application, now});
  if (host::internal::DeployCallFails(host::DeployOp::kStartInOwnJob)) {
    *error = 8;  // ERROR_NOT_ENOUGH_MEMORY
    return LaunchResult::kFailed;
  }
  if (!PathExists(application.c_str())) {
    *error = kErrorFileNotFound;
    return LaunchResult::kNotFound;
  }
  std::vector<host::ScriptedProcess> script = state.script;
  if (script.empty()) {
    host::ScriptedProcess launcher;
    launcher.processId = 0x100;
    launcher.image = application;
    launcher.endMs = 0;
    script.push_back(launcher);
  }
  auto own = std::make_unique<host::Run>();
  own->inJob = state.scriptInJob;
  own->events = host::EventsOf(script, own->inJob, now);
  *run = state.nextHandle++;
  *processId = script.front().processId;
  state.runs[*run] = std::move(own);
  return state.scriptInJob ? LaunchResult::kInJob : LaunchResult::kOutsideJob;
}

bool NextJobEvent(Handle handle, std::uint32_t timeoutMs, JobEvent* event) {
  const auto found = host::State().runs.find(handle);
  if (found == host::State().runs.end()) return false;
  host::Run& run = *found->second;
  const std::uint64_t now = host::WaitedMs();
  if (run.next >= run.events.size() ||
      run.events[run.next].atMs > now + timeoutMs) {
    host::internal::AdvanceClock(timeoutMs);  // nothing in time
    return false;
  }
  const host::Pending& next = run.events[run.next++];
  if (next.atMs > now) host::internal::AdvanceClock(next.atMs - now);
  *event = next.event;
  event->atMs = ReadTimeOfDay().utcMs;
  return true;
}

void EndJobRun(Handle handle) { host::State().runs.erase(handle); }

}  // namespace platform
