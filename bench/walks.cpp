// The reference scans of the collection benchmark, straight over the Linux
// system calls.

#include "bench/walks.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace bench {
namespace {

bool IsDotOrDotDot(const char* n) {
  return n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0));
}

// "*.exe" with ASCII case folded: what the pattern asks of these names.
bool EndsWithExe(const char* name) {
  const std::size_t n = std::strlen(name);
  if (n < 4 || name[n - 4] != '.') return false;
  const char* e = name + n - 3;
  return (e[0] | 0x20) == 'e' && (e[1] | 0x20) == 'x' && (e[2] | 0x20) == 'e';
}

// The directory bit from the listing, and from stat only where the listing
// cannot tell (a link, or a file system without types).
bool IsFolder(const std::string& folder, const char* name, unsigned char type) {
  if (type != DT_LNK && type != DT_UNKNOWN) return type == DT_DIR;
  struct stat st {};
  const std::string path = folder + "/" + name;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Reads the current directory to its end; with subs, keeps the names of its
// sub-folders.
void ListCurrent(const std::string& folder, std::vector<std::string>* subs) {
  const int fd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  alignas(dirent64) char buffer[32768];
  ssize_t n = 0;
  while ((n = getdents64(fd, buffer, sizeof buffer)) > 0) {
    for (ssize_t at = 0; subs != nullptr && at < n;) {
      const auto* d = reinterpret_cast<const dirent64*>(buffer + at);
      at += d->d_reclen;
      if (!IsDotOrDotDot(d->d_name) && IsFolder(folder, d->d_name, d->d_type)) {
        subs->emplace_back(d->d_name);
      }
    }
  }
  close(fd);
}

}  // namespace

void BaselineWalk(const std::string& folder, std::vector<std::string>* found) {
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return;
  while (const dirent* d = readdir(dir)) {
    if (IsDotOrDotDot(d->d_name)) continue;
    if (IsFolder(folder, d->d_name, d->d_type)) {
      BaselineWalk(folder + "/" + d->d_name, found);
    } else if (EndsWithExe(d->d_name)) {
      found->push_back(folder + "/" + d->d_name);
    }
  }
  closedir(dir);
}

std::size_t CallFloorWalk(const std::string& folder) {
  struct stat st {};
  if (stat(folder.c_str(), &st) != 0 || chdir(folder.c_str()) != 0) return 0;
  ListCurrent(folder, nullptr);
  if (chdir(folder.c_str()) != 0) return 1;
  std::vector<std::string> subs;
  ListCurrent(folder, &subs);
  std::size_t folders = 1;
  for (const std::string& sub : subs)
    folders += CallFloorWalk(folder + "/" + sub);
  return folders;
}

}  // namespace bench
