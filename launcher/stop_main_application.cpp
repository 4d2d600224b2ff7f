// Ends the suite's running main application before any patch is applied.

#include "launcher/stop_main_application.h"

#include "platform/platform.h"
#include "platform/text.h"

namespace {

// Terminates the process and waits for it; the wait alone decides, so a
// process that ends by itself in time counts as stopped too.
std::int32_t TerminateAndWait(std::uint32_t processId) {
  const platform::Handle process =
      platform::OpenProcessById(kStopAccess, processId);
  if (process == platform::kNoHandle) return 0;
  platform::EndProcess(process, 0);
  const bool ended = platform::WaitForHandle(process, kStopWaitMs);
  platform::CloseSystemHandle(process);
  return ended ? 1 : 0;
}

}  // namespace

std::int32_t StopMainApplication(std::uint32_t* processId) {
  const platform::Handle snapshot = platform::CreateProcessSnapshot();
  if (snapshot == platform::kNoHandle) return 1;
  std::int32_t result = 1;
  platform::ProcessEntry entry{};
  for (bool more = platform::FirstProcess(snapshot, &entry); more;
       more = platform::NextProcess(snapshot, &entry)) {
    if (IsMainApplication(entry.exeFile)) {
      // Only the first match: a second main application is left alone.
      result = TerminateAndWait(entry.processId);
      if (result == 0 && processId != nullptr) *processId = entry.processId;
      break;
    }
  }
  platform::CloseSystemHandle(snapshot);
  return result;
}
