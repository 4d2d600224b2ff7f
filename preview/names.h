// What a name holds that a reader does not see, and how the preview shows a
// name that Windows could never list: the parts of the name checks that
// need no platform.
#ifndef PATCHLAUNCHER_PREVIEW_NAMES_H_
#define PATCHLAUNCHER_PREVIEW_NAMES_H_

#include <cstddef>
#include <string>
#include <vector>

#include "collect/patch_list.h"

// The code points of a name that Unicode marks Default_Ignorable_Code_Point
// (zero-width spaces and joiners, soft hyphens, variation selectors, tags):
// a reader sees nothing where they stand.
struct InvisibleCharacters {
  std::u16string visible;      // the name without them
  std::size_t count = 0;       // how many the name holds
  std::vector<char32_t> seen;  // each one once, in the order they come
};

// The invisible characters of name; a surrogate pair counts as its one
// code point, a lone half as a unit of its own (it is not invisible).
InvisibleCharacters FindInvisibleCharacters(const std::u16string& name);

// Whether the code point is Default_Ignorable_Code_Point, from the table
// that scripts/ignorable_table makes of Unicode's data.
bool IsInvisible(char32_t c);

// The skeleton of a name by which Unicode's security mechanisms (UTS #39)
// tell look-alikes: code point by code point its NFKC case folding, the
// confusables' prototype of each, without nonspacing marks, from the table
// that scripts/skeleton_table makes of Unicode's data. Two names with one
// skeleton read alike ("lumbrel" and "lumbrеl" with a Cyrillic e, "ﬁ" and
// "fi", "ı" and "i", "ḷ" and "l"); the skeleton itself is for comparing,
// not for showing ("l" is "1" there). Code points that the table does not
// hold, and halves of surrogate pairs, stay as they are.
std::u16string Skeleton(const std::u16string& name);

// "holds 2 invisible characters (U+200B, U+2060)"; empty for none.
std::u16string DescribeInvisible(const InvisibleCharacters& invisible);

// The path of an entry, relative to the package, from the folder it is
// listed in (relative, ending in "\\" or empty) and its name as listed. A
// backslash can only be part of a name listed from another system's file
// system (Linux's): there it stands as U+F05C, as Windows' own mount of
// such names (WSL) lists it, so that the path names this entry and no
// folder's.
std::u16string EntryPath(const std::u16string& folder,
                         const std::u16string& name);

// The path of a collected patch relative to the package, as EntryPath makes
// it: its name is the last units of its fullPath, as many as its lowerName.
std::u16string PatchPath(const PatchEntry& entry,
                         const std::u16string& package);

// The file name of a collected patch, as listed.
std::u16string ListedName(const PatchEntry& entry);

#endif  // PATCHLAUNCHER_PREVIEW_NAMES_H_
