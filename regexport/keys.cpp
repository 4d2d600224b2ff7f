// The export reader's keys: the wanted keys and the keys above them as a
// set of folded paths, each section's path looked up in it segment by
// segment, keys made by sections and taken by deletions (the WOW6432Node key
// and the values that tell the view too), and where an export keeps the
// 32-bit view.

#include "regexport/parser.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "regexport/text.h"

namespace {

using export_text::Fold;

constexpr std::u16string_view kSoftware = u"SOFTWARE";
// Its values tell the 32-bit view from the 64-bit one (view.cpp).
constexpr std::u16string_view kViewKey =
    u"SOFTWARE\\MICROSOFT\\WINDOWS\\CURRENTVERSION";

// The WOW6432Node key's path, folded.
const std::u16string& FoldedWow6432Node() {
  static const std::u16string folded = FoldRegistryName(kWow6432Node);
  return folded;
}

// Whether path lies below the key (any letter case): its segments, and a
// backslash after them; where so, what follows that backslash.
bool Below(std::u16string_view path, std::u16string_view key,
           std::u16string_view* rest) {
  if (path.size() <= key.size() || path[key.size()] != u'\\' ||
      !export_text::EqualFolded(path.substr(0, key.size()), key)) {
    return false;
  }
  *rest = path.substr(key.size() + 1);
  return true;
}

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

// The least size of the path of a key whose section or deletion covers the
// folded key: the 64-bit reg.exe writes the 32-bit view below WOW6432Node,
// and only a section there speaks of it.
std::size_t CoveringSize(std::u16string_view folded) {
  const std::u16string& wow = FoldedWow6432Node();
  return Nests(folded, wow.size()) && folded.substr(0, wow.size()) == wow
             ? wow.size()
             : 0;
}

// Whether deleting the key path (as written) takes the folded key: it is
// that key or one above it.
bool Covers(std::u16string_view deleted, std::u16string_view folded) {
  return Nests(folded, deleted.size()) &&
         SameFolded(deleted.data(), folded.data(), deleted.size());
}

}  // namespace

std::u16string Wow6432NodePath(std::u16string_view key) {
  std::u16string_view rest;
  if (!Below(key, kSoftware, &rest) || rest.empty()) return u"";
  return std::u16string(kWow6432Node) + u"\\" + std::u16string(rest);
}

std::u16string KeyOfWow6432Node(std::u16string_view path) {
  std::u16string_view rest;
  if (!Below(path, kWow6432Node, &rest)) return u"";
  return std::u16string(kSoftware) + u"\\" + std::u16string(rest);
}

RegistryExportReader::Parser::Parser(std::vector<std::u16string> wantedKeys,
                                     std::vector<std::u16string> wantedValues,
                                     std::size_t maxValueBytes)
    : maxValueBytes_(maxValueBytes) {
  nodes_.emplace_back();  // the empty path
  for (const std::u16string& name : wantedValues) {
    wantedValues_.push_back(FoldRegistryName(name));
  }
  AddKnown(FoldedWow6432Node()).wow = true;
  AddKnown(kSoftware).software = true;
  AddKnown(kViewKey).view = true;
  for (const std::u16string& key : wantedKeys) {
    std::u16string folded = FoldRegistryName(key);
    Known& known = AddKnown(folded);
    if (known.key >= 0) continue;  // the same key in another letter case
    known.key = static_cast<std::int32_t>(wanted_.size());
    wanted_.emplace_back();
    wanted_.back().folded = std::move(folded);
  }
}

// The key by which children_ finds the segment path[at, end) below parent:
// parent's index in two units, then the segment folded.
const std::u16string& RegistryExportReader::Parser::ChildKey(
    std::uint32_t parent, std::u16string_view path, std::size_t at,
    std::size_t end) {
  childKey_.resize(2 + end - at);
  childKey_[0] = static_cast<char16_t>(parent >> 16);
  childKey_[1] = static_cast<char16_t>(parent & 0xFFFF);
  for (std::size_t i = at; i < end; ++i) childKey_[2 + i - at] = Fold(path[i]);
  return childKey_;
}

// The node of the segment path[at, end) below parent, or -1.
std::int64_t RegistryExportReader::Parser::FindChild(std::uint32_t parent,
                                                     std::u16string_view path,
                                                     std::size_t at,
                                                     std::size_t end) {
  const auto child = children_.find(ChildKey(parent, path, at, end));
  if (child == children_.end()) return -1;
  return child->second;
}

// The node of a path, or -1.
std::int64_t RegistryExportReader::Parser::FindKnown(std::u16string_view path) {
  std::int64_t node = 0;
  for (std::size_t at = 0; node >= 0 && at < path.size();) {
    const std::size_t end = std::min(path.find(u'\\', at), path.size());
    node = FindChild(static_cast<std::uint32_t>(node), path, at, end);
    at = end + 1;
  }
  return node;
}

// The folded path and every key above it are known; the entry of the path.
RegistryExportReader::Parser::Known& RegistryExportReader::Parser::AddKnown(
    std::u16string_view folded) {
  std::uint32_t node = 0;
  for (std::size_t at = 0; at < folded.size();) {
    const std::size_t end = std::min(folded.find(u'\\', at), folded.size());
    const auto added =
        children_.emplace(ChildKey(node, folded, at, end),
                          static_cast<std::uint32_t>(nodes_.size()));
    if (added.second) nodes_.emplace_back();
    node = added.first->second;
    at = end + 1;
  }
  return nodes_[node];
}

// A section creates its key and every key above it: each wanted key (and
// the WOW6432Node key) that its path passes at a backslash, or ends at. The
// path is looked up one folded segment at a time, and the walk ends at the
// first segment that is not known. An export lists a key's subkeys right
// after it, so most paths begin with the segments of the last one up to the
// one that was not known: they would end there too, and change nothing. A
// path that shares only the segments found known goes on from there, whose
// keys exist already.
void RegistryExportReader::Parser::EnterKey(std::u16string_view path) {
  const std::size_t missed = lastMiss_.size();
  if (missed != 0 && path.size() >= missed &&
      std::memcmp(path.data(), lastMiss_.data(), 2 * missed) == 0 &&
      (path.size() == missed || path[missed] == u'\\')) {
    return;
  }
  std::size_t at = 0;
  std::uint32_t node = 0;
  if (resume_ != 0 && path.size() >= resume_ &&
      std::memcmp(path.data(), lastMiss_.data(), 2 * resume_) == 0) {
    at = resume_;
    node = resumeNode_;
  } else if (nodes_[0].key >= 0) {
    KeyExists(static_cast<std::size_t>(nodes_[0].key), u"", path.empty());
  }
  if (path.empty()) {
    contents_.hasSoftwareKey = true;  // all of HKLM
    nodes_[0].sectioned = true;
  }
  for (std::size_t start = at; at < path.size(); start = at) {
    const std::size_t end = std::min(path.find(u'\\', at), path.size());
    const std::int64_t child = FindChild(node, path, at, end);
    if (child < 0) {
      lastMiss_.assign(path.substr(0, end));
      resume_ = start;
      resumeNode_ = node;
      return;
    }
    node = static_cast<std::uint32_t>(child);
    Known& known = nodes_[node];
    if (known.wow) contents_.hasWow6432Node = true;
    if (known.software && end == path.size()) contents_.hasSoftwareKey = true;
    if (known.key >= 0) {
      KeyExists(static_cast<std::size_t>(known.key), path.substr(0, end),
                end == path.size());
    }
    if (end == path.size()) known.sectioned = true;
    if (known.view && end == path.size()) {
      viewSection_ = true;
      if (area_ == Area::kSkipped) area_ = Area::kViewKey;
    }
    at = end + 1;
  }
  lastMiss_.clear();
  resume_ = 0;
}

void RegistryExportReader::Parser::KeyExists(std::size_t index,
                                             std::u16string_view path,
                                             bool own) {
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
void RegistryExportReader::Parser::DeleteKey(std::u16string_view path) {
  // A key deleted is made again by its next section.
  lastMiss_.clear();
  resume_ = 0;
  if (Covers(path, FoldedWow6432Node())) contents_.hasWow6432Node = false;
  if (Covers(path, kViewKey)) ForgetViewValues();
  for (WantedKey& w : wanted_) {
    if (!Covers(path, w.folded)) continue;
    w.exists = false;
    w.path.clear();
    w.values.clear();
    if (path.size() >= CoveringSize(w.folded)) w.deleted = true;
  }
}

bool RegistryExportReader::Parser::Want(std::u16string_view path) {
  const std::int64_t known = FindKnown(path);
  if (known >= 0 && nodes_[known].key >= 0) return true;
  if (wanted_.size() >= maxKeys_) {
    return !Fail("more than " + std::to_string(maxKeys_) + " keys");
  }
  std::u16string folded = FoldRegistryName(path);
  Known& added = AddKnown(folded);
  added.key = static_cast<std::int32_t>(wanted_.size());
  wanted_.emplace_back();
  wanted_.back().folded = std::move(folded);
  // What was not known before may be now.
  lastMiss_.clear();
  resume_ = 0;
  return true;
}

// Whether a section or deletion of the folded key or of one above it came:
// of a key at or below WOW6432Node, one at or below that key.
bool RegistryExportReader::Parser::IsCovered(
    const std::u16string& folded) const {
  const std::size_t least = CoveringSize(folded);
  if (least == 0 && nodes_[0].sectioned) return true;
  std::uint32_t node = 0;
  std::u16string key;
  for (std::size_t at = 0; at < folded.size();) {
    const std::size_t end = std::min(folded.find(u'\\', at), folded.size());
    key.assign({static_cast<char16_t>(node >> 16),
                static_cast<char16_t>(node & 0xFFFF)});
    key.append(folded, at, end - at);
    const auto child = children_.find(key);
    if (child == children_.end()) return false;
    node = child->second;
    if (end >= least && nodes_[node].sectioned) return true;
    at = end + 1;
  }
  return false;
}

void RegistryExportReader::Parser::TakeKeys() {
  contents_.looksLike32BitViewOf64BitWindows =
      !contents_.hasWow6432Node && LooksLike32BitView();
  for (WantedKey& w : wanted_) {
    if (w.deleted || IsCovered(w.folded)) contents_.covered.insert(w.folded);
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
