// Generation of the benchmark trees: folders of a few files and a few
// sub-folders down to depth 3, then down to depth 6 while a branch still
// holds many entries, with about 3% of the files named "*.exe".

#include "bench/tree.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <vector>

namespace bench {
namespace {

constexpr int kMinDepth = 3;
constexpr int kMaxDepth = 6;
// A branch at or below kMinDepth with at most this many entries left is one
// folder of files.
constexpr std::size_t kLeafEntries = 40;
constexpr double kPatchShare = 0.03;

class Generator {
 public:
  explicit Generator(std::size_t seed) : rng_(seed) {}

  // Makes exactly budget entries below dir, which is at level depth.
  void Grow(const std::string& dir, int depth, std::size_t budget, Tree* tree);

 private:
  std::size_t Uniform(std::size_t lo, std::size_t hi) {
    return std::uniform_int_distribution<std::size_t>(lo, hi)(rng_);
  }
  std::string Stem(std::size_t index);
  std::string FileName(std::size_t index, bool* patch);
  void MakeFiles(const std::string& dir, std::size_t count, Tree* tree);
  std::vector<std::size_t> Split(std::size_t budget, std::size_t parts);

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
  // ".exe.bak" makes the pattern's "*" backtrack.
  static const char* const kOtherExtensions[] = {
      ".dat", ".txt", ".dll", ".cfg", ".ini", ".exe.bak", ".pdb", ".xml"};
  *patch = std::uniform_real_distribution<double>(0, 1)(rng_) < kPatchShare;
  const char* extension =
      *patch ? kPatchExtensions[Uniform(0, 2)] : kOtherExtensions[Uniform(0, 7)];
  return Stem(index) + extension;
}

void Generator::MakeFiles(const std::string& dir, std::size_t count,
                          Tree* tree) {
  for (std::size_t i = 0; i < count; ++i) {
    bool patch = false;
    const std::string path = dir + "/" + FileName(i, &patch);
    const int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    if (fd < 0) throw std::runtime_error("cannot create " + path);
    close(fd);
    ++tree->entries;
    if (patch) ++tree->patches;
  }
}

// budget spread over parts with random weights between 1 and 3.
std::vector<std::size_t> Generator::Split(std::size_t budget,
                                          std::size_t parts) {
  std::vector<std::size_t> weights(parts);
  std::size_t total = 0;
  for (std::size_t& w : weights) total += (w = Uniform(1, 3));
  std::vector<std::size_t> shares(parts);
  std::size_t given = 0;
  for (std::size_t i = 0; i < parts; ++i) {
    shares[i] = budget * weights[i] / total;
    given += shares[i];
  }
  for (std::size_t i = 0; given < budget; i = (i + 1) % parts, ++given) {
    ++shares[i];
  }
  return shares;
}

void Generator::Grow(const std::string& dir, int depth, std::size_t budget,
                     Tree* tree) {
  if (depth >= kMaxDepth || (depth >= kMinDepth && budget <= kLeafEntries)) {
    MakeFiles(dir, budget, tree);
    return;
  }
  const std::size_t files = std::min(budget, Uniform(4, 16));
  MakeFiles(dir, files, tree);
  budget -= files;
  const std::size_t subs = std::min(budget, Uniform(3, 6));
  if (subs == 0) return;
  const std::vector<std::size_t> shares = Split(budget - subs, subs);
  for (std::size_t i = 0; i < subs; ++i) {
    const std::string sub = dir + "/" + Stem(i);
    if (mkdir(sub.c_str(), 0755) != 0) {
      throw std::runtime_error("cannot create " + sub);
    }
    ++tree->entries;
    ++tree->folders;
    tree->depth = std::max(tree->depth, depth + 1);
    Grow(sub, depth + 1, shares[i], tree);
  }
}

bool ReadDone(const std::string& done, Tree* tree) {
  std::ifstream in(done);
  return static_cast<bool>(in >> tree->entries >> tree->folders >>
                           tree->patches >> tree->depth);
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
  Generator(entries).Grow(tree.root, 0, entries, &tree);
  std::ofstream(done) << tree.entries << ' ' << tree.folders << ' '
                      << tree.patches << ' ' << tree.depth << '\n';
  return tree;
}

}  // namespace bench
