// Fuzzes the reading of a patch's PE headers, the file being the input:
// nothing past what it is given is read, it asks only for more of the
// file's start (and never for more than the file), a signed verdict names a
// table within the file, and the few reads of InspectImageFile come to the
// same verdict as one read of the whole start. The version resource's
// reading of the same file takes each read within its bound and gives a
// string no longer than the file.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "preview/signature.h"
#include "preview/version_info.h"

namespace {

constexpr std::size_t kFirstRead = 4096;  // what InspectImageFile reads first
constexpr std::size_t kMostRead = 1 << 16;

// The verdict from reads of the file's start that grow as asked, then the
// certificate's header, as InspectImageFile takes it from a file.
ImageHeaders ByParts(const std::uint8_t* data, std::size_t size) {
  std::size_t given = std::min(size, kFirstRead);
  ImageHeaders headers = ReadImageHeaders(data, given, size);
  while (headers.kind == ImageSignature::kNeedMore) {
    FUZZ_CHECK(headers.needed > given && headers.needed <= size);
    if (headers.needed > kMostRead) return headers;
    given = static_cast<std::size_t>(headers.needed);
    headers = ReadImageHeaders(data, given, size);
  }
  if (headers.kind != ImageSignature::kSigned) return headers;
  FUZZ_CHECK(headers.tableSize >= 8);
  FUZZ_CHECK(headers.tableOffset + headers.tableSize <= size);
  const std::size_t at = static_cast<std::size_t>(headers.tableOffset);
  return CheckCertificateHeader(headers, data + at,
                                std::min<std::size_t>(8, size - at));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  // A copy of exactly the input's size, so that any read past it is one
  // that AddressSanitizer sees.
  const std::vector<std::uint8_t> file(data, data + size);
  const ImageHeaders parts = ByParts(file.data(), file.size());
  if (parts.kind == ImageSignature::kNeedMore) return 0;  // past the bound
  // All of the start at once decides the same.
  const std::size_t whole = std::min(file.size(), kMostRead);
  ImageHeaders once = ReadImageHeaders(file.data(), whole, file.size());
  if (once.kind == ImageSignature::kSigned) {
    const std::size_t at = static_cast<std::size_t>(once.tableOffset);
    once = CheckCertificateHeader(once, file.data() + at,
                                  std::min<std::size_t>(8, file.size() - at));
  }
  if (once.kind != ImageSignature::kNeedMore)
    FUZZ_CHECK(once.kind == parts.kind);
  int reads = 0;
  const std::u16string name = VersionString(
      [&file, &reads](std::uint64_t offset, std::uint32_t n,
                      std::vector<std::uint8_t>* bytes) {
        FUZZ_CHECK(++reads <= 10);  // headers 2, directories 6, data 2
        FUZZ_CHECK(n <= kMostRead);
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
  return 0;
}
