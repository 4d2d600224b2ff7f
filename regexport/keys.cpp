// The export reader's keys: the wanted keys and the keys above them as a
// set of folded paths, each section's path looked up in it segment by
// segment, keys made by sections and taken by deletions (the WOW6432Node key
// and the values that tell the view too).

#include "regexport/parser.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "regexport/text.h"

namespace {

using export_text::Fold;

constexpr std::u16string_view kSoftware = u"SOFTWARE";
constexpr std::u16string_view kWow6432Node = u"SOFTWARE\\WOW6432NODE";
// Its values tell the 32-bit view from the 64-bit one (view.cpp).
constexpr std::u16string_view kViewKey =
    u"SOFTWARE\\MICROSOFT\\WINDOWS\\CURRENTVERSION";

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
  return Nests(folded, kWow6432Node.size()) &&
                 folded.substr(0, kWow6432Node.size()) == kWow6432Node
             ? kWow6432Node.size()
             : 0;
}

// Whether deleting the key path (as written) takes the folded key: it is
// that key or one above it.
bool Covers(std::u16string_view deleted, std::u16string_view folded) {
  return Nests(folded, deleted.size()) &&
         SameFolded(deleted.data(), folded.data(), deleted.size());
}

}  // namespace

RegistryExportReader::Parser::Parser(std::vector<std::u16string> wantedKeys,
                                     std::vector<std::u16string> wantedValues,
                                     std::size_t maxValueBytes)
    : maxValueBytes_(maxValueBytes) {
  for (const std::u16string& name : wantedValues) {
    wantedValues_.push_back(FoldRegistryName(name));
  }
  AddKnown(kWow6432Node).wow = true;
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

// The folded path and every key above it are known; the entry of the path.
RegistryExportReader::Parser::Known& RegistryExportReader::Parser::AddKnown(
    std::u16string_view folded) {
  if (folded.empty()) return root_;
  if (knownLength_.size() <= folded.size()) {
    knownLength_.resize(folded.size() + 1);
  }
  for (std::size_t slash = folded.find(u'\\'); slash != folded.npos;
       slash = folded.find(u'\\', slash + 1)) {
    known_.emplace(std::u16string(folded.substr(0, slash)), Known{});
    knownLength_[slash] = true;
  }
  knownLength_[folded.size()] = true;
  return known_[std::u16string(folded)];
}

// A section creates its key and every key above it: each wanted key (and
// the WOW6432Node key) that its path passes at a backslash, or ends at. The
// path is folded and looked up one segment at a time, and the walk ends at
// the first segment that is not known. An export lists a key's subkeys right
// after it, so most paths begin with the segments of the last one up to the
// one that was not known: they would end there too, and change nothing. A
// path that shares only the segments found known goes on from there, whose
// keys exist already. A length that no known path has needs no lookup.
void RegistryExportReader::Parser::EnterKey(std::u16string_view path) {
  const std::size_t missed = lastMiss_.size();
  if (missed != 0 && path.size() >= missed &&
      std::memcmp(path.data(), lastMiss_.data(), 2 * missed) == 0 &&
      (path.size() == missed || path[missed] == u'\\')) {
    return;
  }
  std::size_t at = 0;
  if (resume_ != 0 && path.size() >= resume_ &&
      std::memcmp(path.data(), lastMiss_.data(), 2 * resume_) == 0) {
    at = resume_;
  } else if (root_.key >= 0) {
    KeyExists(static_cast<std::size_t>(root_.key), u"", path.empty());
  }
  if (path.empty()) {
    contents_.hasSoftwareKey = true;  // all of HKLM
    root_.sectioned = true;
  }
  folded_.resize(at);
  for (std::size_t start = at; at < path.size(); start = at) {
    std::size_t end = path.find(u'\\', at);
    if (end == path.npos) end = path.size();
    folded_.resize(end);
    for (std::size_t i = at; i < end; ++i) folded_[i] = Fold(path[i]);
    const auto known = end < knownLength_.size() && knownLength_[end]
                           ? known_.find(folded_)
                           : known_.end();
    if (known == known_.end()) {
      lastMiss_.assign(path.substr(0, end));
      resume_ = start;
      return;
    }
    if (known->second.wow) contents_.hasWow6432Node = true;
    if (known->second.software && end == path.size()) {
      contents_.hasSoftwareKey = true;
    }
    if (known->second.key >= 0) {
      KeyExists(static_cast<std::size_t>(known->second.key),
                path.substr(0, end), end == path.size());
    }
    if (end == path.size()) known->second.sectioned = true;
    if (known->second.view && end == path.size()) {
      viewSection_ = true;
      if (area_ == Area::kSkipped) area_ = Area::kViewKey;
    }
    folded_.push_back(u'\\');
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
  if (Covers(path, kWow6432Node)) contents_.hasWow6432Node = false;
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
  const std::u16string folded = FoldRegistryName(path);
  const auto known = known_.find(folded);
  if (known != known_.end() && known->second.key >= 0) return true;
  if (folded.empty() && root_.key >= 0) return true;
  if (wanted_.size() >= maxKeys_) {
    return !Fail("more than " + std::to_string(maxKeys_) + " keys");
  }
  Known& added = AddKnown(folded);
  added.key = static_cast<std::int32_t>(wanted_.size());
  wanted_.emplace_back();
  wanted_.back().folded = folded;
  // What was not known before may be now.
  lastMiss_.clear();
  resume_ = 0;
  return true;
}

bool RegistryExportReader::Parser::IsCovered(
    const std::u16string& folded) const {
  const std::size_t least = CoveringSize(folded);
  if (least == 0 && root_.sectioned) return true;
  for (std::size_t end = folded.find(u'\\');;
       end = folded.find(u'\\', end + 1)) {
    const std::size_t size = end == folded.npos ? folded.size() : end;
    if (size >= least) {
      const auto known = known_.find(folded.substr(0, size));
      if (known != known_.end() && known->second.sectioned) return true;
    }
    if (end == folded.npos) return false;
  }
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
