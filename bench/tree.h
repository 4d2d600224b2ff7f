// Folder trees for the collection benchmark: made once per size on the real
// file system from a fixed seed, and reused by later runs.
#ifndef PATCHLAUNCHER_BENCH_TREE_H_
#define PATCHLAUNCHER_BENCH_TREE_H_

#include <cstddef>
#include <string>

namespace bench {

struct Tree {
  std::string root;         // host path of the top folder, no trailing "/"
  std::size_t entries = 0;  // files and folders below root
  std::size_t folders = 0;  // of those, folders
  std::size_t patches = 0;  // files whose names end in ".exe", any case
  int depth = 0;            // the deepest folder level below root
};

// The tree of exactly `entries` entries at base/<entries>, generated when it
// is missing or was left half made.
Tree TreeOfSize(const std::string& base, std::size_t entries);

}  // namespace bench

#endif  // PATCHLAUNCHER_BENCH_TREE_H_
