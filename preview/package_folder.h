// The package folder that a request names: one the user may have meant, and
// one that holds the package's patch folders.
#ifndef PATCHLAUNCHER_PREVIEW_PACKAGE_FOLDER_H_
#define PATCHLAUNCHER_PREVIEW_PACKAGE_FOLDER_H_

#include <string>

// The package folder (ending in "\\") that given names, in full, or this
// program's own when given is empty; false, with error set, when it is no
// folder, or one the user cannot have meant: a file, or a patch folder of a
// package (the error names its package).
bool PackageFolder(const std::u16string& given, std::u16string* folder,
                   std::u16string* error);

// Whether package (ending in "\\") holds an x64, x86 or Common folder; a
// folder with none is no package (a copy of the preview kept alone, say,
// which would verify nothing anywhere): false, with error set.
bool HoldsAPatchFolder(const std::u16string& package, std::u16string* error);

#endif  // PATCHLAUNCHER_PREVIEW_PACKAGE_FOLDER_H_
