// Host implementation of the tools' signature operations: reads at an
// offset and sizes of real Linux files; the verdicts of Windows' trust,
// which Linux lacks, as tests script them.

#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <vector>

#include "platform/host/host_platform.h"
#include "platform/host/internal.h"
#include "platform/tools.h"

namespace host {
namespace {

struct SignatureState {
  int resets = -1;                       // the Reset these were made after
  std::map<std::string, long> verdicts;  // by host path
  std::vector<std::u16string> checks;
  std::vector<ReadAt> reads;
};

// Put back at each Reset, which lives in the launcher's platform and cannot
// call into this one.
SignatureState& State() {
  static SignatureState state;
  if (state.resets != internal::ResetCount()) {
    state = SignatureState{};
    state.resets = internal::ResetCount();
  }
  return state;
}

}  // namespace

void SetSignatureVerdict(const std::u16string& path, long status) {
  State().verdicts[ToHostPath(path)] = status;
}

const std::vector<std::u16string>& SignatureChecks() { return State().checks; }

const std::vector<ReadAt>& ReadsAt() { return State().reads; }

}  // namespace host

namespace platform {

bool ReadFileAt(Handle file, std::uint64_t offset, std::uint8_t* buffer,
                std::uint32_t size, std::uint32_t* read) {
  host::State().reads.push_back({offset, size});
  *read = 0;
  while (*read < size) {
    const ssize_t n = pread(static_cast<int>(file - 1), buffer + *read,
                            size - *read, static_cast<off_t>(offset + *read));
    if (n < 0) return false;
    if (n == 0) break;
    *read += static_cast<std::uint32_t>(n);
  }
  return true;
}

bool GetOpenFileSize(Handle file, std::uint64_t* size) {
  struct stat s;
  if (fstat(static_cast<int>(file - 1), &s) != 0) return false;
  *size = static_cast<std::uint64_t>(s.st_size);
  return true;
}

bool VerifyFileSignature(const char16_t* path, long* status) {
  host::State().checks.push_back(path);
  const auto found = host::State().verdicts.find(host::ToHostPath(path));
  if (found == host::State().verdicts.end()) return false;
  *status = found->second;
  return true;
}

}  // namespace platform
