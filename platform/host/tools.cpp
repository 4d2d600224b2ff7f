// Host implementation of the tools' operations: output and files over the
// Linux ones (paths as drive Z:), names folded by Wine's upper case, and
// whole keys of the simulated registry.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "platform/host/internal.h"
#include "platform/tools.h"
#include "platform/value_query.h"

namespace platform {
namespace {

bool Write(int fd, const std::u16string& text) {
  const std::string utf8 = host::ToUtf8(text);
  for (std::size_t at = 0; at < utf8.size();) {
    const ssize_t n = write(fd, utf8.data() + at, utf8.size() - at);
    if (n <= 0) return false;
    at += static_cast<std::size_t>(n);
  }
  return true;
}

bool IsRooted(const std::u16string& path) {
  return path.size() >= 3 && path[1] == u':' && path[2] == u'\\';
}

}  // namespace

bool WriteStandardOutput(const std::u16string& text) { return Write(1, text); }

bool WriteStandardError(const std::u16string& text) { return Write(2, text); }

bool GetProgramPath(std::u16string* path) {
  *path = host::internal::ExecutablePath();
  return !path->empty();
}

std::u16string NativePath(const std::u16string& path) {
  return host::FromUtf8(host::ToHostPath(path));
}

bool GetFullPath(const char16_t* path, std::u16string* full) {
  std::u16string joined(path);
  if (joined.empty()) return false;
  for (char16_t& c : joined) {
    if (c == u'/') c = u'\\';  // a separator to Windows too
  }
  if (joined[0] == u'\\') {
    joined = u"Z:" + joined;
  } else if (!IsRooted(joined)) {
    joined = host::CurrentDirectory() + u"\\" + joined;
  }
  // "." and ".." segments, exactly those, as GetFullPathNameW takes them.
  std::vector<std::u16string> segments;
  std::u16string segment;
  for (std::size_t i = 3; i <= joined.size(); ++i) {
    if (i < joined.size() && joined[i] != u'\\') {
      segment += joined[i];
      continue;
    }
    if (segment == u"..") {
      if (!segments.empty()) segments.pop_back();
    } else if (!segment.empty() && segment != u".") {
      segments.push_back(segment);
    }
    segment.clear();
  }
  *full = joined.substr(0, 3);
  for (std::size_t i = 0; i < segments.size(); ++i) {
    *full += (i > 0 ? u"\\" : u"") + segments[i];
  }
  if (joined.back() == u'\\' && !segments.empty()) *full += u'\\';
  return true;
}

Handle OpenFileForReading(const char16_t* path) {
  const std::string hostPath = host::ToHostPath(path);
  if (hostPath.empty()) return kNoHandle;
  // A named pipe would block the open until a writer came, and a terminal
  // would become the controlling one: neither happens, and no pipe, device
  // or socket is kept open. A folder is, as before: every read of it fails.
  const int fd =
      open(hostPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return kNoHandle;
  struct stat st {};
  if (fstat(fd, &st) != 0 || !(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode))) {
    close(fd);
    return kNoHandle;
  }
  return static_cast<Handle>(fd) + 1;
}

bool ReadFromFile(Handle file, std::uint8_t* buffer, std::uint32_t size,
                  std::uint32_t* read) {
  const ssize_t n = ::read(static_cast<int>(file - 1), buffer, size);
  *read = n > 0 ? static_cast<std::uint32_t>(n) : 0;
  return n >= 0;
}

void CloseFile(Handle file) { close(static_cast<int>(file - 1)); }

bool GetMachineName(std::u16string* name) {
  char buffer[256] = {};
  if (gethostname(buffer, sizeof buffer - 1) != 0) return false;
  *name = host::FromUtf8(buffer);
  return true;
}

int IsElevated() { return host::internal::Elevated(); }

std::u16string UpcaseFileName(const std::u16string& name) {
  return host::internal::Upper(name);
}

EntryKind KindOfEntry(const char16_t* path) {
  const std::string hostPath = host::ToHostPath(path);
  struct stat st {};
  if (hostPath.empty() || stat(hostPath.c_str(), &st) != 0) {
    return EntryKind::kFile;
  }
  if (S_ISFIFO(st.st_mode)) return EntryKind::kPipe;
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return EntryKind::kDevice;
  if (S_ISSOCK(st.st_mode)) return EntryKind::kSocket;
  return EntryKind::kFile;
}

bool HasMachineRegistry() { return false; }

long ReadRegistryValues(const char16_t* subKey, std::uint32_t access,
                        const std::vector<std::u16string>& names,
                        std::uint32_t maxBytes,
                        std::vector<RegistryValue>* values) {
  const long status = host::internal::OpenSimulatedKey(subKey, access);
  if (status != kErrorSuccess) return status;
  std::vector<RegistryValue> read;
  for (const std::u16string& name : names) {
    RegistryValue value = ReadValue(
        name, maxBytes,
        [subKey, access, &name](std::uint32_t* type, std::uint8_t* data,
                                std::uint32_t* count) {
          return host::internal::QuerySimulatedValue(subKey, name.c_str(),
                                                     access, type, data, count);
        });
    if (value.status != kErrorFileNotFound) read.push_back(std::move(value));
  }
  *values = std::move(read);
  return kErrorSuccess;
}

}  // namespace platform
