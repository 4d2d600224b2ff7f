// Reading a registry export file (an export of the registry, or a file of
// records in its syntax) through the export reader.
#ifndef PATCHLAUNCHER_PREVIEW_EXPORT_FILE_H_
#define PATCHLAUNCHER_PREVIEW_EXPORT_FILE_H_

#include <string>

#include "regexport/registry_export.h"

// Feeds the file to reader in one pass, in chunks of 1 MB. False, with error
// naming the file (and the line of a fault), when it cannot be opened or
// read, or is malformed.
bool ReadExportFile(const std::u16string& file, RegistryExportReader* reader,
                    std::u16string* error);

#endif  // PATCHLAUNCHER_PREVIEW_EXPORT_FILE_H_
