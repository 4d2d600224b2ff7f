// Reading a registry export file into the reader, in one pass.

#include "preview/export_file.h"

#include <vector>

#include "platform/tools.h"
#include "preview/words.h"

bool ReadExportFile(const std::u16string& file, RegistryExportReader* reader,
                    std::u16string* error) {
  const platform::Handle handle = platform::OpenFileForReading(file.c_str());
  if (handle == platform::kNoHandle) {
    *error = file + u": cannot be opened";
    return false;
  }
  std::vector<std::uint8_t> chunk(1 << 20);
  bool ok = true;
  for (std::uint32_t got = 1; ok && got != 0;) {
    if (!platform::ReadFromFile(handle, chunk.data(),
                                static_cast<std::uint32_t>(chunk.size()),
                                &got)) {
      platform::CloseFile(handle);
      *error = file + u": cannot be read";
      return false;
    }
    ok = reader->Feed(chunk.data(), got);
  }
  platform::CloseFile(handle);
  if (ok && reader->Finish()) return true;
  *error = file + u": line " +
           Decimal(static_cast<long long>(reader->errorLine())) + u": " +
           Widened(reader->errorMessage());
  return false;
}
