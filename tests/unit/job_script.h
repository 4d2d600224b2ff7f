// A process of a run that the host's job double plays (host_deploy.h), for
// PatchDeploy's tests.
#ifndef PATCHLAUNCHER_TESTS_UNIT_JOB_SCRIPT_H_
#define PATCHLAUNCHER_TESTS_UNIT_JOB_SCRIPT_H_

#include <cstdint>
#include <string>

#include "platform/host/host_deploy.h"

inline host::ScriptedProcess Process(std::uint32_t id, std::uint32_t parent,
                                     const std::u16string& image,
                                     std::uint64_t start, std::uint64_t end,
                                     std::uint32_t code = 0) {
  host::ScriptedProcess p;
  p.processId = id;
  p.parentId = parent;
  p.image = image;
  p.startMs = start;
  p.endMs = end;
  p.exitCode = code;
  return p;
}

#endif  // PATCHLAUNCHER_TESTS_UNIT_JOB_SCRIPT_H_
