// Fuzzes the registry export reader: whatever the bytes, the file fed whole,
// cut at chosen points and fed one byte at a time reads the same (success,
// fault line and message, contents), the outcome is well formed, a key
// reads the same when it is the only one wanted, and asked for a few values
// and bytes the reader keeps those, cut to size; what the file tells of its
// views is the same whatever the reader is asked for.
// Input: a byte whose low 3 bits are the number of cuts, each cut as 2
// little-endian bytes (an offset taken modulo the file's size), then the file.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "regexport/registry_export.h"

namespace {

// Short keys as well as real ones, so that mutated seeds keep finding some;
// keys inside one another and sharing first units.
const std::vector<std::u16string> kWanted = {
    u"SOFTWARE\\Dorvik\\Kesmar 21", u"SOFTWARE\\WOW6432Node\\Dorvik\\Kesmar 21",
    u"A", u"A\\B", u"AB", u"SOFTWARE\\D",
    // Also the key whose values tell the view, which is read either way.
    u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion"};

struct Outcome {
  bool ok = false;
  std::size_t line = 0;
  std::string message;
  ExportContents contents;
};

Outcome Read(const std::vector<std::uint8_t>& file,
             const std::vector<std::size_t>& cuts,
             const std::vector<std::u16string>& wanted = kWanted) {
  RegistryExportReader reader(wanted);
  std::size_t from = 0;
  bool fed = true;
  for (std::size_t cut : cuts) {
    fed = reader.Feed(file.data() + from, cut - from) && fed;
    from = cut;
  }
  fed = reader.Feed(file.data() + from, file.size() - from) && fed;
  Outcome outcome{reader.Finish(), reader.errorLine(), reader.errorMessage(),
                  reader.contents()};
  // Once Feed has said no, so does Finish.
  FUZZ_CHECK(fed || !outcome.ok);
  return outcome;
}

bool SameValue(const ExportValue& a, const ExportValue& b) {
  return a.name == b.name && a.type == b.type && a.data == b.data &&
         a.size == b.size;
}

bool SameKey(const ExportKey& a, const ExportKey& b) {
  return a.path == b.path && a.values.size() == b.values.size() &&
         std::equal(a.values.begin(), a.values.end(), b.values.begin(),
                    SameValue);
}

bool Same(const Outcome& a, const Outcome& b) {
  if (a.ok != b.ok || a.line != b.line || a.message != b.message) return false;
  if (a.contents.hasWow6432Node != b.contents.hasWow6432Node) return false;
  if (a.contents.hasSoftwareKey != b.contents.hasSoftwareKey) return false;
  if (a.contents.looksLike32BitViewOf64BitWindows !=
      b.contents.looksLike32BitViewOf64BitWindows) {
    return false;
  }
  return a.contents.keys.size() == b.contents.keys.size() &&
         std::equal(a.contents.keys.begin(), a.contents.keys.end(),
                    b.contents.keys.begin(), [](const auto& x, const auto& y) {
                      return x.first == y.first && SameKey(x.second, y.second);
                    });
}

// A fault names a line of the file (or the one after its last line end); a
// success holds only wanted keys, each filed under its folded path.
void CheckWellFormed(const Outcome& o, const std::vector<std::uint8_t>& file) {
  if (!o.ok) {
    const auto lineEnds = std::count(file.begin(), file.end(), '\n');
    FUZZ_CHECK(o.line >= 1 && o.line <= static_cast<std::size_t>(lineEnds) + 1);
    FUZZ_CHECK(!o.message.empty());
    FUZZ_CHECK(o.contents.keys.empty());
    return;
  }
  FUZZ_CHECK(o.line == 0 && o.message.empty());
  for (const auto& entry : o.contents.keys) {
    const std::u16string& folded = entry.first;
    const ExportKey& key = entry.second;
    FUZZ_CHECK(FoldRegistryName(key.path) == folded);
    FUZZ_CHECK(std::any_of(kWanted.begin(), kWanted.end(),
                           [&](const std::u16string& w) {
                             return FoldRegistryName(w) == folded;
                           }));
    for (const ExportValue& value : key.values) {
      FUZZ_CHECK(FindExportValue(key, value.name) == &value);
    }
  }
}

// Wanted alone, a key reads as it did among the others. Fewer keys parse
// fewer sections, so a file that read still reads.
void CheckAlone(const std::vector<std::uint8_t>& file, const Outcome& all) {
  if (!all.ok) return;
  for (const std::u16string& key : kWanted) {
    const Outcome alone = Read(file, {}, {key});
    FUZZ_CHECK(alone.ok);
    FUZZ_CHECK(alone.contents.hasWow6432Node == all.contents.hasWow6432Node);
    FUZZ_CHECK(alone.contents.hasSoftwareKey == all.contents.hasSoftwareKey);
    FUZZ_CHECK(alone.contents.looksLike32BitViewOf64BitWindows ==
               all.contents.looksLike32BitViewOf64BitWindows);
    const ExportKey* a = FindExportKey(alone.contents, key);
    const ExportKey* b = FindExportKey(all.contents, key);
    FUZZ_CHECK((a == nullptr) == (b == nullptr));
    FUZZ_CHECK(a == nullptr || SameKey(*a, *b));
  }
}

// Asked for some value names and a few bytes of each, the reader keeps just
// those: each value as it read in full, its data cut to the limit, its size
// whole. A file that read still reads.
void CheckBounded(const std::vector<std::uint8_t>& file, const Outcome& all) {
  if (!all.ok) return;
  const std::vector<std::u16string> names = {u"Install Version", u"a", u""};
  constexpr std::size_t kBytes = 3;
  RegistryExportReader reader(kWanted, names, kBytes);
  reader.Feed(file.data(), file.size());
  FUZZ_CHECK(reader.Finish());
  const ExportContents& bounded = reader.contents();
  FUZZ_CHECK(bounded.hasWow6432Node == all.contents.hasWow6432Node);
  FUZZ_CHECK(bounded.hasSoftwareKey == all.contents.hasSoftwareKey);
  FUZZ_CHECK(bounded.looksLike32BitViewOf64BitWindows ==
             all.contents.looksLike32BitViewOf64BitWindows);
  FUZZ_CHECK(bounded.keys.size() == all.contents.keys.size());
  for (const auto& [folded, key] : all.contents.keys) {
    const auto it = bounded.keys.find(folded);
    FUZZ_CHECK(it != bounded.keys.end());
    std::size_t kept = 0;
    for (const ExportValue& value : key.values) {
      const bool asked =
          std::any_of(names.begin(), names.end(), [&](const std::u16string& n) {
            return FoldRegistryName(n) == FoldRegistryName(value.name);
          });
      const ExportValue* b = FindExportValue(it->second, value.name);
      FUZZ_CHECK((b != nullptr) == asked);
      if (b == nullptr) continue;
      ++kept;
      FUZZ_CHECK(b->type == value.type && b->size == value.size);
      const std::size_t n = std::min(kBytes, value.data.size());
      FUZZ_CHECK(
          b->data.size() == n &&
          std::equal(b->data.begin(), b->data.end(), value.data.begin()));
    }
    FUZZ_CHECK(kept == it->second.values.size());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  fuzz::Reader input(data, size);
  const int cutCount = input.Byte() & 7;
  std::vector<std::size_t> offsets;
  for (int i = 0; i < cutCount; ++i) {
    offsets.push_back(input.Byte() | std::size_t{input.Byte()} << 8);
  }
  const std::vector<std::uint8_t> file = input.Rest();
  std::vector<std::size_t> cuts;
  for (std::size_t offset : offsets) {
    cuts.push_back(file.empty() ? 0 : offset % (file.size() + 1));
  }
  std::sort(cuts.begin(), cuts.end());

  const Outcome whole = Read(file, {});
  CheckWellFormed(whole, file);
  FUZZ_CHECK(Same(Read(file, cuts), whole));
  std::vector<std::size_t> everyByte;
  for (std::size_t i = 1; i < file.size(); ++i) everyByte.push_back(i);
  FUZZ_CHECK(Same(Read(file, everyByte), whole));
  CheckAlone(file, whole);
  CheckBounded(file, whole);
  return 0;
}
