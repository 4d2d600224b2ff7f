// Host implementation of PatchDeploy's time of day and of its log: the
// simulated clock with a bias a test sets, folder security as Wine gives
// it from a folder's Unix mode (or as a test scripts it), and the log file
// over the Linux one.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <map>

#include "platform/deploy.h"
#include "platform/host/host_deploy.h"
#include "platform/host/internal.h"

namespace host {
namespace {

// 2026-01-03 04:39:00.000 UTC, in milliseconds since 1601.
constexpr std::uint64_t kDefaultUtcMs = 13411888740000;

constexpr long kErrorPathNotFound = 3;
constexpr long kErrorAlreadyExists = 183;

// The rights Wine gives, from the Unix mode, to the owner and SYSTEM (full
// control), and to Everyone: reading, or reading and writing (recorded
// under Wine: 0x1200a9 for a folder of mode 755, 0x1301ff for 777).
constexpr std::uint32_t kFullControl = 0x1F01FF;
constexpr std::uint32_t kReadAndRun = 0x1200A9;
constexpr std::uint32_t kReadAndWrite = 0x1301FF;

struct DeployLogState {
  int resets = -1;
  std::array<int, static_cast<int>(DeployOp::kCount)> calls{};
  std::array<int, static_cast<int>(DeployOp::kCount)> failAt{};
  std::uint64_t utcMs = kDefaultUtcMs;
  std::int32_t biasMinutes = 0;
  std::map<std::u16string, platform::FolderSecurity> security;  // by Upper
};

DeployLogState& State() {
  static DeployLogState state;
  if (state.resets != internal::ResetCount()) {
    state = DeployLogState{};
    state.resets = internal::ResetCount();
  }
  return state;
}

long StatusOf(int error) {
  switch (error) {
    case ENOENT:
      return platform::kErrorFileNotFound;
    case ENOTDIR:
      return kErrorPathNotFound;
    case EEXIST:
      return kErrorAlreadyExists;
    default:
      return platform::kErrorAccessDenied;
  }
}

// What Wine reports for a folder of this owner and mode (recorded under
// Wine): the owner is this program's own account when it is the Unix
// user's, else Anonymous (kOther), with full control.
platform::FolderSecurity FromMode(uid_t owner, mode_t mode) {
  using platform::Trustee;
  const Trustee trustee =
      owner == geteuid() ? Trustee::kOwnAccount : Trustee::kOther;
  platform::FolderSecurity security{trustee, true, {}};
  security.entries.push_back({Trustee::kSystem, true, false, kFullControl});
  security.entries.push_back({trustee, true, false, kFullControl});
  if ((mode & S_IWOTH) != 0) {
    security.entries.push_back({Trustee::kOther, true, false, kReadAndWrite});
  } else if ((mode & S_IROTH) != 0) {
    security.entries.push_back({Trustee::kOther, true, false, kReadAndRun});
  }
  return security;
}

}  // namespace

void FailNthDeployCall(DeployOp op, int n) {
  State().failAt[static_cast<int>(op)] = n;
}

bool internal::DeployCallFails(DeployOp op) {
  const int i = static_cast<int>(op);
  const int call = ++State().calls[i];
  return State().failAt[i] != 0 && State().failAt[i] == call;
}

void SetTimeOfDay(std::uint64_t utcMs, std::int32_t biasMinutes) {
  State().utcMs = utcMs;
  State().biasMinutes = biasMinutes;
}

void SetFolderSecurity(const std::u16string& folder,
                       const platform::FolderSecurity& security) {
  State().security[internal::Upper(folder)] = security;
}

}  // namespace host

namespace platform {

TimeOfDay ReadTimeOfDay() {
  return {host::State().utcMs + host::WaitedMs(), host::State().biasMinutes};
}

std::uint32_t CurrentThreadId() { return static_cast<std::uint32_t>(getpid()); }

long ReadFolderSecurity(const char16_t* folder, FolderSecurity* security) {
  if (host::internal::DeployCallFails(host::DeployOp::kReadFolderSecurity)) {
    return kErrorAccessDenied;
  }
  struct stat info {};
  if (stat(host::ToHostPath(folder).c_str(), &info) != 0) {
    return host::StatusOf(errno);
  }
  const auto scripted =
      host::State().security.find(host::internal::Upper(folder));
  *security = scripted != host::State().security.end()
                  ? scripted->second
                  : host::FromMode(info.st_uid, info.st_mode);
  return kErrorSuccess;
}

bool CreateAdministratorsFolder(const char16_t* folder, long* error) {
  if (host::internal::DeployCallFails(
          host::DeployOp::kCreateAdministratorsFolder)) {
    *error = kErrorAccessDenied;
    return false;
  }
  // Wine keeps such a folder's rights as the mode 750: SYSTEM and the owner.
  const bool made = mkdir(host::ToHostPath(folder).c_str(), 0750) == 0;
  *error = made ? 0 : host::StatusOf(errno);
  return made;
}

Handle OpenLogFile(const char16_t* path, std::uint64_t* size, long* error) {
  constexpr long kErrorSharingViolation = 32;
  if (host::internal::DeployCallFails(host::DeployOp::kOpenLogFile)) {
    *error = kErrorSharingViolation;
    return kNoHandle;
  }
  const std::string hostPath = host::ToHostPath(path);
  // Wine opens a file link's target, as it lists one as a plain file; one
  // that a test marks a reparse point is refused, as on Windows.
  if (host::internal::ReparseTagAt(path) != 0) {
    *error = kErrorAccessDenied;
    return kNoHandle;
  }
  const int fd = open(hostPath.c_str(), O_WRONLY | O_APPEND | O_CREAT, 0644);
  if (fd < 0) {
    *error = host::StatusOf(errno);
    return kNoHandle;
  }
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_nlink != 1) {
    close(fd);
    *error = kErrorAccessDenied;
    return kNoHandle;
  }
  *size = static_cast<std::uint64_t>(info.st_size);
  return static_cast<Handle>(fd) + 1;  // 0 is kNoHandle
}

bool AppendToLogFile(Handle file, const std::u16string& text) {
  if (host::internal::DeployCallFails(host::DeployOp::kAppendToLogFile)) {
    return false;
  }
  const std::string utf8 = host::ToUtf8(text);
  const int fd = static_cast<int>(file - 1);
  for (std::size_t at = 0; at < utf8.size();) {
    const ssize_t n = write(fd, utf8.data() + at, utf8.size() - at);
    if (n <= 0) return false;
    at += static_cast<std::size_t>(n);
  }
  return true;
}

void CloseLogFile(Handle file) { close(static_cast<int>(file - 1)); }

bool RenameReplacing(const char16_t* from, const char16_t* to) {
  if (host::internal::DeployCallFails(host::DeployOp::kRenameReplacing)) {
    return false;
  }
  return std::rename(host::ToHostPath(from).c_str(),
                     host::ToHostPath(to).c_str()) == 0;
}

}  // namespace platform
