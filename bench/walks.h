// The two reference scans the collection is measured against: the least any
// scan of a tree can do, and the least the collection's own sequence of
// platform calls can cost on Linux.
#ifndef PATCHLAUNCHER_BENCH_WALKS_H_
#define PATCHLAUNCHER_BENCH_WALKS_H_

#include <string>
#include <vector>

namespace bench {

// One plain recursive walk: lists each folder once (opendir, readdir), keeps
// the paths of the files whose names end in ".exe" in any ASCII case and
// walks into each sub-folder. No order, no path limit.
void BaselineWalk(const std::string& folder, std::vector<std::string>* found);

// Per folder, the system calls that the collection's platform calls cannot
// do without, and nothing more: stat (PathFileExistsW), chdir
// (SetCurrentDirectoryW), one listing (FindFirstFileExW "*.exe"), chdir, one
// more listing ("*.*"), then each sub-folder in turn. Returns the number of
// folders it went through.
std::size_t CallFloorWalk(const std::string& folder);

}  // namespace bench

#endif  // PATCHLAUNCHER_BENCH_WALKS_H_
