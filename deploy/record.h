// The record of one run of the launcher: every process of its job, from the
// job's messages as they came, whatever their order, with who started it.
#ifndef PATCHLAUNCHER_DEPLOY_RECORD_H_
#define PATCHLAUNCHER_DEPLOY_RECORD_H_

#include <cstdint>
#include <string>
#include <vector>

#include "platform/deploy.h"

struct RunProcess {
  std::uint32_t processId = 0;
  bool parentKnown = false;
  std::uint32_t parentId = 0;
  int parent = -1;       // its parent's place in the record; -1: none there
  std::u16string image;  // full path, or the file name alone; empty: unknown
  // Its new-process message came (at startMs); without it (an exit message
  // alone, before or without one) its start is not known.
  bool startSeen = false;
  std::uint64_t startMs = 0;
  bool endSeen = false;  // its exit message came, at endMs
  std::uint64_t endMs = 0;
  // A later process of the same identifier came before this one's exit
  // message: its end was never heard.
  bool superseded = false;
  bool exitCodeKnown = false;
  std::uint32_t exitCode = 0;
  bool abnormal = false;  // JOB_OBJECT_MSG_ABNORMAL_EXIT_PROCESS
};

struct RunRecord {
  std::u16string launcherPath;  // the program started
  platform::LaunchResult launch = platform::LaunchResult::kFailed;
  long launchError = 0;  // why it could not be started (GetLastError)
  bool inJob = false;    // false: the launcher ran outside a job of its own
  std::uint32_t launcherId = 0;
  std::uint64_t launchMs = 0;  // when the launcher was started
  // In the order of their first message; the launcher's is the one of
  // launcherId first started (LauncherIndex).
  std::vector<RunProcess> processes;
  bool noneLeft = false;  // JOB_OBJECT_MSG_ACTIVE_PROCESS_ZERO came
};

// Starts the launcher at launcherPath in a job of its own
// (platform::StartInOwnJob) and records its run until it has ended, with
// what the port then still holds, its parents linked. It ends nothing, and
// waits for nothing that the launcher leaves running: as long as the
// launcher runs, as a deployment engine would wait for it.
void RecordRun(const std::u16string& launcherPath, RunRecord* record);

// Adds one message to the record. An identifier names one process from its
// new-process message to its exit message: a new-process message for one
// still open starts another process (the first one's end was not heard); an
// exit message for none open ends the one whose new-process message has not
// come yet, or is a process of its own, whose start is not known; a
// new-process message that comes after the exit of a process never started
// is that process's, out of order.
void RecordEvent(const platform::JobEvent& event, RunRecord* record);

// Ties each process to its parent: the process of its parent's identifier
// that was running when it started (identifiers are used again). Run once
// every message is in.
void LinkParents(RunRecord* record);

// The launcher's place in the record; -1 when it has none.
int LauncherIndex(const RunRecord& record);

// The file name of an image (after its last backslash).
std::u16string ImageName(const std::u16string& image);

#endif  // PATCHLAUNCHER_DEPLOY_RECORD_H_
