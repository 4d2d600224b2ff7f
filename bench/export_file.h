// Registry export files for the export reader's benchmark: made once from a
// fixed seed, shaped like a whole HKLM\SOFTWARE export, and reused.
#ifndef PATCHLAUNCHER_BENCH_EXPORT_FILE_H_
#define PATCHLAUNCHER_BENCH_EXPORT_FILE_H_

#include <cstddef>
#include <string>
#include <vector>

namespace bench {

struct ExportFile {
  std::string path;
  std::size_t bytes = 0;
  std::size_t lines = 0;
  std::size_t sections = 0;  // of those lines, [key] lines
};

enum class ExportEncoding {
  kUtf16,  // "Windows Registry Editor Version 5.00", UTF-16LE, as reg writes
  kAnsi,   // "REGEDIT4", 8 bits
};

// The keys that every generated file holds somewhere inside, with the values
// that the launcher reads there: those of its install record and its gates
// (from its own tables), in the 64-bit view (SOFTWARE\...) and the 32-bit
// one (SOFTWARE\WOW6432Node\...).
const std::vector<std::u16string>& ExportWantedKeys();

// The names of those values, each once, and how many values the wanted keys
// of a generated file hold in all.
const std::vector<std::u16string>& ExportWantedValues();
std::size_t ExportWantedValueCount();

// The file base/<name>.reg of at least `bytes` bytes, generated when it is
// missing or was left half made.
ExportFile ExportOfSize(const std::string& base, const std::string& name,
                        std::size_t bytes, ExportEncoding encoding);

// Shapes that no real export has, made to take memory: a 150 MB value line
// in the install key, a 300 MB [key] line of a key nobody reads, 3 million
// short values in the install key (REGEDIT4, 47 MB).
enum class Hostile { kLongValueLine, kLongKeyLine, kManyValues };

// The file base/<name>.reg of that shape, generated when it is missing.
ExportFile HostileExport(const std::string& base, const std::string& name,
                         Hostile shape);

}  // namespace bench

#endif  // PATCHLAUNCHER_BENCH_EXPORT_FILE_H_
