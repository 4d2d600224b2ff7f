// The export reader's keys: the wanted keys as a tree of folded units, each
// section's path walked through it, keys made by sections and taken by
// deletions.

#include "preview/registry_export.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "preview/registry_export_text.h"

namespace {

using export_text::Fold;

constexpr std::u16string_view kWow6432Node = u"SOFTWARE\\WOW6432NODE";

// Whether the first n units of raw fold to the first n of folded.
bool SameFolded(const char16_t* raw, const char16_t* folded, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    if (Fold(raw[i]) != folded[i]) return false;
  }
  return true;
}

// Whether the key path can be its ancestor of that size or below it: it ends
// there or has a backslash there.
bool Nests(std::u16string_view path, std::size_t ancestorSize) {
  return ancestorSize == 0 || path.size() == ancestorSize ||
         (path.size() > ancestorSize && path[ancestorSize] == u'\\');
}

}  // namespace

RegistryExportReader::RegistryExportReader(
    std::vector<std::u16string> wantedKeys)
    : nodes_(1) {
  nodes_[AddPath(kWow6432Node)].wow = true;
  for (const std::u16string& key : wantedKeys) {
    std::u16string folded = FoldRegistryName(key);
    Node& end = nodes_[AddPath(folded)];
    if (end.key >= 0) continue;  // the same key in another letter case
    end.key = static_cast<std::int32_t>(wanted_.size());
    wanted_.emplace_back();
    wanted_.back().folded = std::move(folded);
  }
}

// The node where the folded path ends, made as needed.
std::int32_t RegistryExportReader::AddPath(std::u16string_view folded) {
  std::int32_t node = 0;
  std::size_t at = 0;
  while (at < folded.size()) {
    std::int32_t child = nodes_[node].child;
    while (child >= 0 && units_[nodes_[child].begin] != folded[at]) {
      child = nodes_[child].sibling;
    }
    if (child < 0) return AddNode(node, folded.substr(at));
    const Node& c = nodes_[child];
    std::uint32_t same = 0;
    while (same < c.size && at + same < folded.size() &&
           units_[c.begin + same] == folded[at + same]) {
      ++same;
    }
    if (same < c.size) SplitNode(child, same);
    node = child;
    at += same;
  }
  return node;
}

std::int32_t RegistryExportReader::AddNode(std::int32_t parent,
                                           std::u16string_view units) {
  Node made;
  made.begin = static_cast<std::uint32_t>(units_.size());
  made.size = static_cast<std::uint32_t>(units.size());
  made.sibling = nodes_[parent].child;
  units_.append(units);
  nodes_.push_back(made);
  return nodes_[parent].child = static_cast<std::int32_t>(nodes_.size() - 1);
}

// The node keeps the first units of its run; a new node below it takes the
// rest, with what ended there and the children.
void RegistryExportReader::SplitNode(std::int32_t node, std::uint32_t keep) {
  Node rest = nodes_[node];
  rest.begin += keep;
  rest.size -= keep;
  rest.sibling = -1;
  nodes_.push_back(rest);
  Node& kept = nodes_[node];
  kept.size = keep;
  kept.wow = false;
  kept.key = -1;
  kept.child = static_cast<std::int32_t>(nodes_.size() - 1);
}

// A section creates its key and every key above it. Sections come in the
// order of the tree, so most share with the one before the units that ended
// its walk, and need no walk of their own.
void RegistryExportReader::EnterKey(std::u16string_view path) {
  if (!lastWalk_.empty() && path.size() >= lastWalk_.size() &&
      std::memcmp(path.data(), lastWalk_.data(), 2 * lastWalk_.size()) == 0) {
    return;
  }
  WalkKeys(path);
}

// Each wanted key (and the WOW6432Node key) that the path passes on its way,
// at a backslash, or ends at.
void RegistryExportReader::WalkKeys(std::u16string_view path) {
  lastWalk_.clear();
  std::int32_t node = 0;
  std::size_t at = 0;
  for (;;) {
    const Node& here = nodes_[node];
    // Every key is below the root (the empty path).
    const bool nests = at == 0 || at == path.size() || path[at] == u'\\';
    if (nests && here.wow) contents_.hasWow6432Node = true;
    if (nests && here.key >= 0) {
      KeyExists(static_cast<std::size_t>(here.key), path.substr(0, at),
                at == path.size());
    }
    if (at == path.size()) return;
    const char16_t unit = Fold(path[at]);
    node = here.child;
    while (node >= 0 && units_[nodes_[node].begin] != unit) {
      node = nodes_[node].sibling;
    }
    if (node < 0) {
      lastWalk_.assign(path.substr(0, at + 1));
      return;
    }
    const Node& next = nodes_[node];
    if (path.size() - at < next.size) return;
    if (!SameFolded(path.data() + at, units_.data() + next.begin, next.size)) {
      lastWalk_.assign(path.substr(0, at + next.size));
      return;
    }
    at += next.size;
  }
}

void RegistryExportReader::KeyExists(std::size_t index,
                                     std::u16string_view path, bool own) {
  WantedKey& w = wanted_[index];
  if (!w.exists) {
    w.exists = true;
    w.path.assign(path);
  }
  if (own) {
    key_ = index;
    area_ = Area::kWantedKey;
  }
}

// A deletion takes the key and everything below it. The lines up to the next
// section belong to no key and are skipped, as Wine's import ignores them.
void RegistryExportReader::DeleteKey(std::u16string_view path) {
  lastWalk_.clear();
  for (WantedKey& w : wanted_) {
    if (!Nests(w.folded, path.size()) ||
        !SameFolded(path.data(), w.folded.data(), path.size())) {
      continue;
    }
    w.exists = false;
    w.path.clear();
    w.values.clear();
  }
}

void RegistryExportReader::TakeKeys() {
  for (WantedKey& w : wanted_) {
    if (!w.exists) continue;
    std::vector<StoredValue*> stored;
    for (auto& [name, value] : w.values) stored.push_back(&value);
    std::sort(stored.begin(), stored.end(),
              [](const StoredValue* a, const StoredValue* b) {
                return a->order < b->order;
              });
    ExportKey key{std::move(w.path), {}};
    for (StoredValue* s : stored) key.values.push_back(std::move(s->value));
    contents_.keys.emplace(w.folded, std::move(key));
  }
}
