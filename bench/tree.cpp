// Generation of the benchmark trees: folders of about the same make at every
// size, level by level, with about 3% of the files named "*.exe".

#include "bench/tree.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <vector>

namespace bench {
namespace {

// Every folder holds 8 to 24 files and 3 to 6 sub-folders, whatever the
// size of the tree, so a larger tree is more folders of the same kind over
// more levels: depth 3 at 1,000 entries, 6 at 10,000 and 100,000.
constexpr std::size_t kFilesMin = 8, kFilesMax = 24;
constexpr std::size_t kMeanFiles = (kFilesMin + kFilesMax) / 2;
constexpr std::size_t kSubsMin = 3, kSubsMax = 6;
constexpr int kMaxDepth = 6;
constexpr double kPatchShare = 0.03;
// Written into each tree's marker: a tree made by another version of this
// file is made again.
constexpr int kGeneratorVersion = 3;

struct Folder {
  std::string path;
  int depth;
};

class Generator {
 public:
  explicit Generator(std::size_t seed) : rng_(seed) {}

  // Makes exactly budget entries below root, level by level.
  void Grow(const std::string& root, std::size_t budget, Tree* tree);

 private:
  std::size_t Uniform(std::size_t lo, std::size_t hi) {
    return std::uniform_int_distribution<std::size_t>(lo, hi)(rng_);
  }
  std::string Stem(std::size_t index);
  std::string FileName(std::size_t index, bool* patch);
  void MakeFiles(const std::string& dir, std::size_t first, std::size_t count,
                 Tree* tree);
  void MakeFolder(const Folder& folder, Tree* tree);

  std::mt19937_64 rng_;
};

// Mixed-case letters, so the scan's case folding has work to do, and the
// index, so siblings never share a name.
std::string Generator::Stem(std::size_t index) {
  static const char kLetters[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::string stem;
  const std::size_t length = Uniform(4, 10);
  for (std::size_t i = 0; i < length; ++i) stem += kLetters[Uniform(0, 51)];
  return stem + "-" + std::to_string(index);
}

std::string Generator::FileName(std::size_t index, bool* patch) {
  static const char* const kPatchExtensions[] = {".exe", ".EXE", ".Exe"};
  // ".exe.bak" ends like no patch but holds ".exe".
  static const char* const kOtherExtensions[] = {
      ".dat", ".txt", ".dll", ".cfg", ".ini", ".exe.bak", ".pdb", ".xml"};
  *patch = std::uniform_real_distribution<double>(0, 1)(rng_) < kPatchShare;
  const char* extension = *patch ? kPatchExtensions[Uniform(0, 2)]
                                 : kOtherExtensions[Uniform(0, 7)];
  return Stem(index) + extension;
}

void Generator::MakeFiles(const std::string& dir, std::size_t first,
                          std::size_t count, Tree* tree) {
  for (std::size_t i = first; i < first + count; ++i) {
    bool patch = false;
    const std::string path = dir + "/" + FileName(i, &patch);
    const int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    if (fd < 0) throw std::runtime_error("cannot create " + path);
    close(fd);
    ++tree->entries;
    if (patch) ++tree->patches;
  }
}

void Generator::MakeFolder(const Folder& folder, Tree* tree) {
  if (mkdir(folder.path.c_str(), 0755) != 0) {
    throw std::runtime_error("cannot create " + folder.path);
  }
  ++tree->entries;
  ++tree->folders;
  tree->depth = std::max(tree->depth, folder.depth);
}

// A folder gets sub-folders only while the entries left would still give
// every folder waiting in line its files. The few entries left at the end
// go one more file each to the last folders made.
void Generator::Grow(const std::string& root, std::size_t budget, Tree* tree) {
  std::deque<Folder> waiting{{root, 0}};
  std::vector<std::string> made;
  while (!waiting.empty()) {
    const Folder folder = waiting.front();
    waiting.pop_front();
    made.push_back(folder.path);
    const std::size_t files = std::min(budget, Uniform(kFilesMin, kFilesMax));
    MakeFiles(folder.path, 0, files, tree);
    budget -= files;
    const std::size_t subs = Uniform(kSubsMin, kSubsMax);
    for (std::size_t i = 0; i < subs && folder.depth < kMaxDepth &&
                            budget > (waiting.size() + 1) * kMeanFiles + 1;
         ++i) {
      waiting.push_back({folder.path + "/" + Stem(i), folder.depth + 1});
      MakeFolder(waiting.back(), tree);
      --budget;
    }
  }
  for (std::size_t i = 0; budget > 0; ++i, --budget) {
    MakeFiles(made[made.size() - 1 - i % made.size()], kFilesMax + i, 1, tree);
  }
}

bool ReadDone(const std::string& done, Tree* tree) {
  std::ifstream in(done);
  int version = 0;
  return in >> version >> tree->entries >> tree->folders >> tree->patches >>
             tree->depth &&
         version == kGeneratorVersion;
}

}  // namespace

Tree TreeOfSize(const std::string& base, std::size_t entries) {
  Tree tree;
  tree.root = base + "/" + std::to_string(entries);
  // The marker sits beside the tree, not in it, and is written last: a tree
  // without it was cut short and is made again.
  const std::string done = tree.root + ".done";
  if (ReadDone(done, &tree) && tree.entries == entries) return tree;
  tree = Tree{tree.root};
  std::filesystem::remove_all(tree.root);
  std::filesystem::create_directories(tree.root);
  Generator(entries).Grow(tree.root, entries, &tree);
  std::ofstream(done) << kGeneratorVersion << ' ' << tree.entries << ' '
                      << tree.folders << ' ' << tree.patches << ' '
                      << tree.depth << '\n';
  return tree;
}

}  // namespace bench
