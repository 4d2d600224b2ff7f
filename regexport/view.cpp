// The export reader's view: the two values of
// SOFTWARE\Microsoft\Windows\CurrentVersion that tell the 32-bit view of a
// 64-bit Windows from its 64-bit view and from a 32-bit Windows, noticed as
// the file streams past.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text.h"
#include "regexport/parser.h"
#include "regexport/text.h"

namespace {

using export_text::EqualFolded;

// What holds where (Wine 8 recorded in tests/data/export_view.txt; Windows as
// its WOW64 documentation and the environment it builds for 32-bit programs
// say):
// - "ProgramFilesDir (x86)" is written by 64-bit Windows only, in both of its
//   views: "C:\Program Files (x86)". 32-bit Windows has none (nor the
//   ProgramFiles(x86) variable made from it), nor has a 32-bit Wine prefix.
// - "ProgramFilesDir" is "C:\Program Files" in the 64-bit view and the
//   folder of "ProgramFilesDir (x86)" in the 32-bit view, as Windows gives
//   32-bit programs that folder for %ProgramFiles%.
// So the two alike tell the 32-bit view, in an export of part of SOFTWARE
// too, where "ProgramFilesDir (x86)" alone would not: the 64-bit view has it
// as well. Not signs: the key SOFTWARE\Classes\Wow6432Node, which Wine lists
// in both views of a 64-bit prefix, while on Windows the 32-bit reg.exe is
// not documented to list it and a Wow6432Node key is known to appear on
// 32-bit Windows 7 with its first service pack; "ProgramW6432Dir" and
// "CommonW6432Dir", which 64-bit Windows writes in both views and Wine 8
// not at all.
constexpr std::u16string_view kViewNames[] = {u"ProgramFilesDir",
                                              u"ProgramFilesDir (x86)"};
constexpr std::size_t kProgramFilesDir = 0;
constexpr std::size_t kProgramFilesDirX86 = 1;

int ViewIndex(std::u16string_view name) {
  for (std::size_t i = 0; i < std::size(kViewNames); ++i) {
    if (EqualFolded(name, kViewNames[i])) return static_cast<int>(i);
  }
  return -1;
}

// A value's text as a program reads it.
std::u16string TextOf(const std::vector<std::uint8_t>& data) {
  return text::FromRegistryData(data.data(), data.size());
}

}  // namespace

// The value just read, when it is one of the two: the key's last setting of
// it counts, as for any value.
void RegistryExportReader::Parser::NoteViewValue() {
  const int index = ViewIndex(pending_.name);
  if (index < 0) return;
  ViewValue& v = viewValues_[index];
  v.set = true;
  v.type = pending_.type;
  v.whole = pending_.data.size() == pending_.size &&
            pending_.size <= ViewValue::kMaxBytes;
  if (v.whole) {
    v.data = pending_.data;
  } else {
    v.data.clear();
  }
}

void RegistryExportReader::Parser::ForgetViewValue(std::u16string_view name) {
  const int index = ViewIndex(name);
  if (index >= 0) viewValues_[index] = ViewValue{};
}

// The key deleted takes its values.
void RegistryExportReader::Parser::ForgetViewValues() {
  for (ViewValue& v : viewValues_) v = ViewValue{};
}

// Both set, of one type, with the same text (compared as folder paths are:
// letters in any case), not an empty one.
bool RegistryExportReader::Parser::LooksLike32BitView() const {
  const ViewValue& dir = viewValues_[kProgramFilesDir];
  const ViewValue& x86 = viewValues_[kProgramFilesDirX86];
  if (!dir.set || !x86.set || !dir.whole || !x86.whole || dir.type != x86.type)
    return false;
  const std::u16string text = TextOf(x86.data);
  return !text.empty() && EqualFolded(text, TextOf(dir.data));
}
