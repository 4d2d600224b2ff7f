// The record of one run of the launcher, from the job's messages.

#include "deploy/record.h"

namespace {

// How long one wait for the job's next message lasts.
constexpr std::uint32_t kWaitSliceMs = 1000;

// The last process of this identifier that no later one has replaced; -1
// when there is none.
int Latest(const RunRecord& record, std::uint32_t processId) {
  for (int i = static_cast<int>(record.processes.size()) - 1; i >= 0; --i) {
    const RunProcess& p = record.processes[i];
    if (p.processId == processId && !p.superseded) return i;
  }
  return -1;
}

// What a message could read of its process, into a record that lacks it.
void TakeReads(const platform::JobEvent& event, RunProcess* p) {
  if (event.parentKnown && !p->parentKnown) {
    p->parentKnown = true;
    p->parentId = event.parentId;
  }
  if (p->image.empty()) p->image = event.image;
}

void OnNew(const platform::JobEvent& event, RunRecord* record) {
  const int latest = Latest(*record, event.processId);
  if (latest >= 0) {
    RunProcess& p = record->processes[latest];
    if (!p.startSeen && p.endSeen) {
      // Its exit came first: it started before it ended, when is unknown.
      p.startSeen = true;
      p.startMs = p.endMs;
      TakeReads(event, &p);
      return;
    }
    if (p.startSeen && !p.endSeen) p.superseded = true;
  }
  RunProcess p;
  p.processId = event.processId;
  p.startSeen = true;
  p.startMs = event.atMs;
  TakeReads(event, &p);
  record->processes.push_back(p);
}

void OnExit(const platform::JobEvent& event, RunRecord* record) {
  const int latest = Latest(*record, event.processId);
  RunProcess* p = nullptr;
  if (latest >= 0 && !record->processes[latest].endSeen) {
    p = &record->processes[latest];
  } else {
    record->processes.push_back(RunProcess{});
    p = &record->processes.back();
    p->processId = event.processId;
  }
  p->endSeen = true;
  p->endMs = event.atMs;
  p->abnormal = event.kind == platform::JobEventKind::kAbnormalExit;
  if (event.exitCodeKnown) {
    p->exitCodeKnown = true;
    p->exitCode = event.exitCode;
  }
  TakeReads(event, p);
}

// Whether process q ran when p started: it had started by then (or its
// start is not known) and had not ended before.
bool RanWhenStarted(const RunProcess& q, const RunProcess& p) {
  return (!q.startSeen || q.startMs <= p.startMs) &&
         (!q.endSeen || q.endMs >= p.startMs);
}

bool IsExitOf(const platform::JobEvent& event, std::uint32_t processId) {
  return event.processId == processId &&
         (event.kind == platform::JobEventKind::kExitProcess ||
          event.kind == platform::JobEventKind::kAbnormalExit);
}

}  // namespace

void RecordRun(const std::u16string& launcherPath, RunRecord* record) {
  record->launcherPath = launcherPath;
  record->launchMs = platform::ReadTimeOfDay().utcMs;
  platform::Handle run = platform::kNoHandle;
  std::uint32_t launcherId = 0;
  record->launch = platform::StartInOwnJob(launcherPath, &run, &launcherId,
                                           &record->launchError);
  if (record->launch != platform::LaunchResult::kInJob &&
      record->launch != platform::LaunchResult::kOutsideJob) {
    return;
  }
  record->inJob = record->launch == platform::LaunchResult::kInJob;
  record->launcherId = launcherId;
  platform::JobEvent event{};
  for (bool ended = false; !ended;) {
    if (!platform::NextJobEvent(run, kWaitSliceMs, &event)) continue;
    RecordEvent(event, record);
    ended = IsExitOf(event, launcherId);
  }
  while (platform::NextJobEvent(run, 0, &event)) RecordEvent(event, record);
  platform::EndJobRun(run);
  LinkParents(record);
}

void RecordEvent(const platform::JobEvent& event, RunRecord* record) {
  switch (event.kind) {
    case platform::JobEventKind::kNewProcess:
      OnNew(event, record);
      break;
    case platform::JobEventKind::kExitProcess:
    case platform::JobEventKind::kAbnormalExit:
      OnExit(event, record);
      break;
    case platform::JobEventKind::kActiveProcessZero:
      record->noneLeft = true;
      break;
  }
}

void LinkParents(RunRecord* record) {
  std::vector<RunProcess>& all = record->processes;
  for (std::size_t i = 0; i < all.size(); ++i) {
    RunProcess& p = all[i];
    p.parent = -1;
    if (!p.parentKnown || !p.startSeen) continue;
    // Of several that held the identifier, the one that started last
    // before it; never a process started after it, so no process is its
    // own ancestor.
    for (std::size_t j = 0; j < all.size(); ++j) {
      const RunProcess& q = all[j];
      if (j == i || q.processId != p.parentId || !RanWhenStarted(q, p) ||
          (q.startSeen && q.startMs == p.startMs && j > i)) {
        continue;
      }
      if (p.parent < 0 || all[p.parent].startMs <= q.startMs) {
        p.parent = static_cast<int>(j);
      }
    }
  }
}

int LauncherIndex(const RunRecord& record) {
  for (std::size_t i = 0; i < record.processes.size(); ++i) {
    if (record.processes[i].processId == record.launcherId) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

std::u16string ImageName(const std::u16string& image) {
  const std::size_t slash = image.rfind(u'\\');
  return slash == std::u16string::npos ? image : image.substr(slash + 1);
}
