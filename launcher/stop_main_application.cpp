// Ends the suite's running main application before any patch is applied.

#include "launcher/stop_main_application.h"

#include "platform/platform.h"
#include "platform/text.h"

namespace {

// Terminates the process and waits for it; the wait alone decides, so a
// process that ends by itself in time counts as stopped too.
std::int32_t TerminateAndWait(StopVerdict* verdict) {
  const platform::Handle process = platform::OpenProcessById(
      kStopAccess, verdict->processId, &verdict->openError);
  if (process == platform::kNoHandle) return 0;
  verdict->opened = true;
  platform::EndProcess(process, 0);
  verdict->ended = platform::WaitForHandle(process, kStopWaitMs);
  platform::CloseSystemHandle(process);
  return verdict->ended ? 1 : 0;
}

}  // namespace

std::int32_t StopMainApplication(StopVerdict* verdict) {
  StopVerdict own;
  StopVerdict* v = verdict != nullptr ? verdict : &own;
  *v = StopVerdict{};
  const platform::Handle snapshot = platform::CreateProcessSnapshot();
  if (snapshot == platform::kNoHandle) return 1;
  std::int32_t result = 1;
  platform::ProcessEntry entry{};
  v->listed = platform::FirstProcess(snapshot, &entry);
  for (bool more = v->listed; more;
       more = platform::NextProcess(snapshot, &entry)) {
    if (IsMainApplication(entry.exeFile)) {
      // Only the first match: a second main application is left alone.
      v->found = true;
      v->processId = entry.processId;
      result = TerminateAndWait(v);
      break;
    }
  }
  platform::CloseSystemHandle(snapshot);
  return result;
}
