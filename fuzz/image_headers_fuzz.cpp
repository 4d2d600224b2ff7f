// Fuzzes the reading of a program's PE headers and certificate table, the
// file being the input, as the preview reads them for its signatures:
// nothing past what it is given is read, a signed verdict names a table
// within the file, the ranges of its digest lie in order before the table
// and within the file, and the signature's blob lies within the table. The
// version resource's reading of the same file takes each read within its
// bound and gives a string no longer than the file.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "preview/authenticode.h"
#include "preview/version_info.h"

namespace {

// The version resource's reading of the whole file: each read within its
// bound, and a string no longer than the file.
void CheckVersionString(const std::vector<std::uint8_t>& file) {
  int reads = 0;
  const std::u16string name = VersionString(
      [&file, &reads](std::uint64_t offset, std::uint32_t n,
                      std::vector<std::uint8_t>* bytes) {
        FUZZ_CHECK(++reads <= 10);  // headers 2, directories 6, data 2
        FUZZ_CHECK(n <= (1u << 16));
        bytes->clear();
        if (offset < file.size()) {
          const std::size_t got =
              std::min<std::uint64_t>(n, file.size() - offset);
          bytes->assign(file.begin() + offset, file.begin() + offset + got);
        }
        return true;
      },
      u"OriginalFilename");
  FUZZ_CHECK(name.size() * 2 <= file.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  CheckVersionString(std::vector<std::uint8_t>(data, data + size));
  // A copy of exactly the part read, so that any read past it is one that
  // AddressSanitizer sees.
  const std::size_t read = std::min(size, kImageStartBytes);
  const std::vector<std::uint8_t> start(data, data + read);
  const ImageHeaders headers = ReadImageHeaders(start.data(), read, size);
  if (headers.kind != ImageSignature::kSigned) return 0;
  FUZZ_CHECK(headers.tableSize >= 8);
  FUZZ_CHECK(headers.tableOffset + headers.tableSize <= size);
  FUZZ_CHECK(headers.hashed.empty() != headers.unhashable.empty());
  std::uint64_t end = 0;
  for (const platform::ByteRange& r : headers.hashed) {
    FUZZ_CHECK(r.offset >= end);
    FUZZ_CHECK(r.size <= headers.tableOffset - r.offset);
    end = r.offset + r.size;
  }
  const std::vector<std::uint8_t> table(
      data + headers.tableOffset,
      data + headers.tableOffset + headers.tableSize);
  const SignatureBlob blob = ReadSignatureBlob(table.data(), table.size());
  if (!blob.readable) {
    FUZZ_CHECK(!blob.damaged.empty());
    return 0;
  }
  FUZZ_CHECK(blob.size >= 2 && blob.offset + blob.size <= table.size());
  return 0;
}
